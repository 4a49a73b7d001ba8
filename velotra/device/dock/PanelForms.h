// The forms of the panel's frame and of its settings pages, for the panel
// code that drives the pages' widgets itself.
#pragma once

#include <QtWidgets>

#include "AdvancedPage.h"
#include "CoincidencePage.h"
#include "CustomParamsPage.h"
#include "EnergyFilterPage.h"
#include "GateInhibitPage.h"
#include "HvPage.h"
#include "InputPage.h"
#include "McsPage.h"
#include "OutputPage.h"
#include "RegistersPage.h"
#include "RunControlPage.h"
#include "ui_CustomParamsPage.h"
#include "ui_DeviceControlDock.h"
