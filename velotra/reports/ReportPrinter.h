// The page set-up of printed and previewed reports, kept in the settings
// group "reports": orientation, page size and margins. Every print, preview
// and PDF of a report page goes through these.
#pragma once

class QPageLayout;
class QPrinter;

// Orientation (pageOrientation: 0 portrait, 1 landscape), page size
// (pageSize: a standard page-size number, 0 is A4; an unknown number gives
// A4) and, when margins holds exactly four numbers, the margins left, top,
// right, bottom in millimetres.
void setUpReportPrinter(QPrinter* printer);
// What a preview's page set-up leaves for the next print.
void storeReportPageLayout(const QPageLayout& layout);
