// The dialog's frame (construction, the load, save and restore cycles, the
// button box, geometry, colour buttons) and the Program and Model pages.
#include "PreferenceDialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardItemModel>

#include "ContentScrollArea.h"
#include "IconsColours.h"
#include "Languages.h"
#include "PreferenceCombo.h"
#include "Prompts.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "ui_PreferenceDialog.h"

namespace {
const QString kGeometryKey = QStringLiteral("preferences/preferencedialog/geometry");
const QString kQuestionMark = QStringLiteral(":/main/icons/main/QuestionMark.png");
// Has to equal the catalogue of an offered language: selectItemData falls back to it, and without
// such an item the combo box would keep whatever row it had.
const QString kDefaultLanguage = QStringLiteral("TOVRIN_en.qm");
// Positions for userRights.test(), not masks: a signed-in administrator has bits 0 and 1 both set.
const int kSignedInBit = 0;
const int kAdminBit = 1;

// Looks a text up under the "QObject" context, where tr() would use this class's own. A text moved
// from one to the other loses its translation until the catalogues follow.
QString trq(const char* text) { return QCoreApplication::translate("QObject", text); }
}  // namespace

// ---- frame ----

PreferenceDialog::PreferenceDialog(const UserRights& rights, QWidget* parent)
    : QDialog(parent), ui(new Ui_PreferenceDialog) {
  ui->setupUi(this);
  // The tallest page is taller than a small screen: it scrolls there.
  ContentScrollArea::wrap(ui->stackedWidget);
  activeView = nullptr;
  // The rights must be in place before init(), because the Program page's load reads them to
  // enable or grey the users support box.
  userRights = rights;
  // Ok stays enabled, as its save does not look at activeView.
  ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(false);
  init();
}

PreferenceDialog::PreferenceDialog(TovrinSplitWidget* view, const UserRights& rights,
                                   QWidget* parent)
    : QDialog(parent), ui(new Ui_PreferenceDialog) {
  ui->setupUi(this);
  ContentScrollArea::wrap(ui->stackedWidget);
  // Set before init() like the rights. on_buttonBox_clicked lets Apply save only while this is not
  // null.
  activeView = view;
  userRights = rights;
  init();
}

// Frees just the structure of pointers that setupUi filled; the widgets are children of the dialog
// and go with it.
PreferenceDialog::~PreferenceDialog() { delete ui; }

// Fills the pages first and calls loadAll() last. The order matters: selectItemData finds only
// rows that are already in a combo box, so a load before the fill could not select the stored
// values.
void PreferenceDialog::init() {
  {
    VelotraSettings s;
    if (s.contains(kGeometryKey)) restoreGeometry(s.value(kGeometryKey).toByteArray());
  }
  setWindowTitle(tr("Program's preferences"));
  // Takes the question mark button off the title bar. Changing window flags hides a window that is
  // already showing, so this belongs before the dialog is shown.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  ui->splitter->setStretchFactor(0, 1);
  ui->splitter->setStretchFactor(1, 3);
  initProgramPage();
  initModelPage();
  initCalibrationPage();
  initSpectrumPage();
  initDataFilesPage();
  initDataFilesLocation();
  ui->tabWidgetSpectPlot->setCurrentIndex(0);
  ui->stackedWidget->setCurrentIndex(0);
  loadAll();
}

// Outside a save cycle cycle_ is empty, so the Program and Model loads each open a store of their
// own. They overwrite controls and members, and with them any change not yet saved.
void PreferenceDialog::loadAll() {
  loadProgramPreferences();
  loadModelPreferences();
  loadCalibrationPlotPreferences();
  loadSpectrumPlot();
  loadDefaultFullTemplate();
  loadNuclearLibrarySettings();
  loadDetectorsDataFile();
  loadDataFilesLocation();
  hideUnusedTypeControls();
}

// cycle_ is set only while this runs. The Program and Model steps write to it when it exists and
// otherwise to a local store, so each can also be called alone.
void PreferenceDialog::saveAll() {
  // One store for the cycle, so the file is written once rather than by
  // every step.
  cycle_ = std::make_unique<VelotraSettings>();
  saveProgramPreferences();
  saveModelPreferences();
  saveCalibrationPlotPreferences();
  saveSpectrumPlot();
  saveDefaultFullTemplate();
  saveNuclearLibrarySettings();
  saveDetectorsDataFile();
  saveDataFilesLocation();
  // Written out and released before the signal goes out, so a receiver that reads the settings
  // again finds the new values.
  cycle_->sync();
  cycle_.reset();
  emit updatePreferencesAtMW();
}

// On the Program and Model pages this changes only the controls and the colour and logo members.
// The stored preferences stay as they are until Ok or Apply, so Cancel still leaves them
// untouched.
void PreferenceDialog::restoreDefaults() {
  restoreDefaultProgramPreferences();
  restoreDefaultModelPreferences();
  restoreDefaultCalibrationPlotPreferences();
  restoreDefaultSpectrumPlot();
  restoreRadiationLibraryDefaults();
  restoreDefaultDetectorsDataFile();
  restoreDefaultDataFilesLocation();
  hideUnusedTypeControls();
}

// Connected by its name through setupUi, as is on_listWidget_currentRowChanged. Renaming the slot
// or the widget breaks the connection without a compile error.
void PreferenceDialog::on_buttonBox_clicked(QAbstractButton* button) {
  switch (ui->buttonBox->standardButton(button)) {
    case QDialogButtonBox::Ok:
      saveAll();
      // close() runs closeEvent, which stores the geometry; accept() then sets the result the
      // caller gets. Saving comes first, while the dialog is still open to parent any message.
      close();
      accept();
      break;
    case QDialogButtonBox::Apply:
      // The button is disabled without a view; a click that reaches the slot
      // anyway (a script) does nothing.
      if (activeView) saveAll();
      break;
    case QDialogButtonBox::RestoreDefaults: restoreDefaults(); break;
    case QDialogButtonBox::Cancel:
      // The geometry is stored on this way out too, through closeEvent; the preferences are not.
      close();
      reject();
      break;
    default: break;
  }
}

// The list's rows and the stack's pages must stand in the same order. With no current row the list
// reports -1, which the stacked widget ignores, so the page stays.
void PreferenceDialog::on_listWidget_currentRowChanged(int currentRow) {
  ui->stackedWidget->setCurrentIndex(currentRow);
}

// Replaces QDialog's own handler, which would reject a visible dialog. Here the event is only
// accepted, and on_buttonBox_clicked sets the result itself after close().
void PreferenceDialog::closeEvent(QCloseEvent* event) {
  VelotraSettings().setValue(kGeometryKey, saveGeometry());  // unchanged geometry writes nothing
  event->accept();
}

// An invalid answer leaves the colour as it was, so a choice that was called off never puts an
// invalid colour into a member.
void PreferenceDialog::pickColor(QColor& colour) {
  const QColor chosen = prompts().colour(this, colour, QString());
  if (chosen.isValid()) colour = chosen;
}

// The button shows the colour as its background with a contrasting text. HexRgb leaves out any
// alpha: QColor(100, 149, 237) becomes "#6495ed".
void PreferenceDialog::styleColorButton(QToolButton* button, const QColor& colour) {
  // An invalid colour's name() is "#000000", and it reads as black text's
  // opposite: white.
  button->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                            .arg(colour.name(QColor::HexRgb), contrastTextColorName(colour)));
}

// Restyles the button whether or not a colour was chosen; after a choice called off it just gets
// its present colour again.
void PreferenceDialog::pickAndStyle(QColor& colour, QToolButton* button) {
  pickColor(colour);
  styleColorButton(button, colour);
}

// ---- Program page ----

void PreferenceDialog::initProgramPage() {
  ui->pageProgram->setToolTip(tr("Program's preferences"));
  ui->labelProgramLanguage->setToolTip(
      tr("Setting the full program language (program restart needed)"));
  ui->comboBoxProgramLanguage->setToolTip(ui->labelProgramLanguage->toolTip());
  ui->comboBoxProgramLanguage->clear();
  // The translated text is for display; the catalogue's file name in the item data is what gets
  // stored, so the setting does not depend on the language in use.
  for (const ProgramLanguage& l : offeredLanguages())
    ui->comboBoxProgramLanguage->addItem(trq(l.text), QString::fromLatin1(l.catalogue));
  ui->comboBoxProgramLanguage->setCurrentText(trq("Default (English)"));
  // Connected only after the fill and the first selection. Adding the first item to an empty combo
  // box already changes its index and would show the restart message each time the dialog opens.
  connect(ui->comboBoxProgramLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged),
          ui->comboBoxProgramLanguage, [this](int) { languageRestartWarning(); });

  ui->labelProgramLocale->setToolTip(
      tr("Setting the locales style: [number] - [exponential] - [date/time] (country example)"));
  ui->comboBoxProgramLocale->clear();
  ui->comboBoxProgramLocale->setToolTip(ui->labelProgramLocale->toolTip());
  static const char* const locales[] = {"C",     "en_US", "en_GB", "de_DE", "fr_FR", "it_IT",
                                        "nl_NL", "ru_RU", "es_ES", "en_ZA", "pt_AO", "ja_JP",
                                        "zh_CN", "en_AU", "es_MX", "es_VE"};
  // These locales get a region label instead of their country's name; a locale not listed here
  // shows the country, through the default passed to labels.value() below.
  const QHash<QString, QString> labels{{QStringLiteral("en_ZA"), tr("Africa 1")},
                                       {QStringLiteral("pt_AO"), tr("Africa 2")},
                                       {QStringLiteral("ja_JP"), tr("Asia 1")},
                                       {QStringLiteral("zh_CN"), tr("Asia 2")},
                                       {QStringLiteral("en_AU"), tr("Asia 3")},
                                       {QStringLiteral("es_MX"), tr("Latin America 1")},
                                       {QStringLiteral("es_VE"), tr("Latin America 2")}};
  // Taken once, so that all rows show the same moment and differ only in style.
  const QDateTime now = QDateTime::currentDateTime();
  for (const char* name : locales) {
    const QString n = QString::fromLatin1(name);
    const QLocale l(n);
    // Each row is a sample of its own locale's style: 12345.67 reads 12,345.67 under en_US and
    // 12.345,67 under de_DE.
    QString text = QStringLiteral(" [%1] - [%2] - [%3]")
                       .arg(l.toString(12345.67, 'f', 2), l.toString(0.000123, 'e', 2),
                            l.toString(now, QLocale::ShortFormat));
    text += QStringLiteral(" (%1)").arg(labels.value(n, QLocale::countryToString(l.country())));
    ui->comboBoxProgramLocale->addItem(text, n);
  }

  // The item data is the row, since count() is read before the item is added: 0 for blue up to 3
  // for orange. The save writes the index and the load looks for the data, so the two must stay
  // equal.
  ui->comboBoxIconsColorSchema->clear();
  for (const QString& t : {tr("Blue (default)"), tr("Green"), tr("Black"), tr("Orange")})
    ui->comboBoxIconsColorSchema->addItem(t, ui->comboBoxIconsColorSchema->count());

  ui->labelReportUncFactor->setToolTip(tr("Factor used for reporting uncertainty values"));
  // A stored factor outside the range is clamped when loaded: 0.5 shows as 1.0, and the next save
  // stores 1.0.
  ui->doubleSpinBoxReportUncFactor->setRange(1.0, 10.0);
  ui->doubleSpinBoxReportUncFactor->setDecimals(1);
  ui->doubleSpinBoxReportUncFactor->setSingleStep(0.5);
  ui->doubleSpinBoxReportUncFactor->setValue(1.0);
  ui->doubleSpinBoxReportUncFactor->setSuffix(QStringLiteral(" \u03c3"));
  ui->doubleSpinBoxReportUncFactor->setToolTip(ui->labelReportUncFactor->toolTip());
  ui->groupBoxReportLogo->setToolTip(tr("Include or not the logo image in reports"));
  ui->radioButtonReportLogoLeft->setToolTip(tr("Logo horizontal aligment in reports"));
  ui->radioButtonReportLogoCenter->setToolTip(ui->radioButtonReportLogoLeft->toolTip());
  ui->radioButtonReportLogoRight->setToolTip(ui->radioButtonReportLogoLeft->toolTip());
  ui->spinBoxReportLogoSize->setToolTip(
      tr("Logo width in reports (percent value relative to page width)"));
  ui->labelReportLogoSize->setToolTip(ui->spinBoxReportLogoSize->toolTip());
  ui->pushButtonReportLogo->setToolTip(tr("Import logo image to be included in reports"));
  connect(ui->pushButtonReportLogo, &QPushButton::clicked, ui->pushButtonReportLogo,
          [this](bool) { selectReportLogo(); });
}

void PreferenceDialog::languageRestartWarning() {
  prompts().message(this, QMessageBox::Warning, QString(),
                    tr("The program must be restarted after applying this change."));
}

// The preview is 80 pixels wide with its height in proportion, so a 400 x 200 image becomes 80 x
// 40. A file that cannot be read as an image gives an empty icon, while its path stays in
// reportLogoFile.
void PreferenceDialog::showReportLogo() {
  const QPixmap image(reportLogoFile);
  ui->pushButtonReportLogo->setIcon(
      image.isNull() ? QIcon() : QIcon(image.scaledToWidth(80, Qt::FastTransformation)));
}

void PreferenceDialog::loadProgramPreferences() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/program"));
  {
    // Keeps languageRestartWarning() quiet: selecting the stored language is not a change made by
    // the user. The inner scope ends the blocking right after the selection.
    const QSignalBlocker quiet(ui->comboBoxProgramLanguage);
    selectItemData(ui->comboBoxProgramLanguage,
                   s.value(QStringLiteral("language"), kDefaultLanguage), kDefaultLanguage);
  }
  selectItemData(ui->comboBoxProgramLocale, s.value(QStringLiteral("locales"), QStringLiteral("C")),
                 QStringLiteral("C"));
  const bool metro = s.value(QStringLiteral("usemetroiconstyle"), false).toBool();
  // Radio buttons exclude each other by default, and unchecking the checked one has no effect. It
  // is the setChecked(true) on one of the two that switches, so both calls are needed to cover
  // both cases.
  ui->radioButtonUseMetroIcons->setChecked(metro);
  ui->radioButtonUseRoundIcons->setChecked(!metro);
  selectItemData(ui->comboBoxIconsColorSchema,
                 s.value(QStringLiteral("iconscolorschema"), 0).toInt(), 0);
  ui->checkBoxUseTextOnIcons->setChecked(s.value(QStringLiteral("usetextonicons"), false).toBool());
  const bool standardMenu = s.value(QStringLiteral("usestandardcontextmenu"), true).toBool();
  ui->radioButtonUseContextMenu->setChecked(standardMenu);
  ui->radioButtonUseFloatingToolbar->setChecked(!standardMenu);
  ui->doubleSpinBoxReportUncFactor->setValue(
      s.value(QStringLiteral("reportuncfactor"), 1.0).toDouble());
  ui->groupBoxReportLogo->setChecked(s.value(QStringLiteral("reportlogoinc"), false).toBool());
  const QString position =
      s.value(QStringLiteral("reportlogopos"), QStringLiteral("left")).toString();
  // Any other word, even an unknown one, counts as left, the default.
  if (position == QLatin1String("center"))
    ui->radioButtonReportLogoCenter->setChecked(true);
  else if (position == QLatin1String("right"))
    ui->radioButtonReportLogoRight->setChecked(true);
  else
    ui->radioButtonReportLogoLeft->setChecked(true);
  ui->spinBoxReportLogoSize->setValue(s.value(QStringLiteral("reportlogosize"), 20).toInt());
  reportLogoFile = s.value(QStringLiteral("reportlogofile"), kQuestionMark).toString();
  // A logo file that is no longer there gives way to the question mark icon, and the next save
  // stores that path in place of the old one.
  if (reportLogoFile.isEmpty() || !QFileInfo::exists(reportLogoFile))
    reportLogoFile = kQuestionMark;
  showReportLogo();
  ui->checkBoxProgramAcqFinish->setChecked(
      s.value(QStringLiteral("acquisitionFinishMessage"), true).toBool());
  ui->checkBoxProgramUsersActivate->setChecked(
      s.value(QStringLiteral("usersSupport"), false).toBool());
  // Both bits are needed to open the box. For other users it is greyed but still shows the stored
  // state.
  const bool admin = userRights.test(kSignedInBit) && userRights.test(kAdminBit);
  ui->groupBoxProgramUsers->setEnabled(admin);
  // Greyed, the box says how an administrator gets to it: while users
  // support is off only admin signs in, and then the box is his.
  ui->labelProgramUsersSignIn->setVisible(!admin);
  ui->checkBoxProgramUsersActivate->setToolTip(
      admin ? tr("Allow multiple users support, with access credentials defined per user.")
            : tr("You must be signed in as admin to change this option."));
  s.endGroup();
}

void PreferenceDialog::saveProgramPreferences() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/program"));
  s.setValue(QStringLiteral("language"), ui->comboBoxProgramLanguage->currentData());
  s.setValue(QStringLiteral("locales"), ui->comboBoxProgramLocale->currentData());
  // Storing the index works because initProgramPage gives each item its row as data. Inserting or
  // reordering colours would change the meaning of values already stored.
  s.setValue(QStringLiteral("iconscolorschema"), ui->comboBoxIconsColorSchema->currentIndex());
  s.setValue(QStringLiteral("usemetroiconstyle"), ui->radioButtonUseMetroIcons->isChecked());
  s.setValue(QStringLiteral("usetextonicons"), ui->checkBoxUseTextOnIcons->isChecked());
  s.setValue(QStringLiteral("usestandardcontextmenu"), ui->radioButtonUseContextMenu->isChecked());
  s.setValue(QStringLiteral("reportuncfactor"), ui->doubleSpinBoxReportUncFactor->value());
  s.setValue(QStringLiteral("reportlogoinc"), ui->groupBoxReportLogo->isChecked());
  // The load compares with these same words, so a new position needs a branch there as well.
  s.setValue(QStringLiteral("reportlogopos"),
             ui->radioButtonReportLogoCenter->isChecked()  ? QStringLiteral("center")
             : ui->radioButtonReportLogoRight->isChecked() ? QStringLiteral("right")
                                                           : QStringLiteral("left"));
  s.setValue(QStringLiteral("reportlogosize"), ui->spinBoxReportLogoSize->value());
  s.setValue(QStringLiteral("reportlogofile"), reportLogoFile);
  s.setValue(QStringLiteral("acquisitionFinishMessage"), ui->checkBoxProgramAcqFinish->isChecked());
  // Closed before the early returns below. In a save cycle the store is shared, and a group left
  // open would send the next page's keys to "preferences/program/preferences/model/...".
  s.endGroup();

  // Users support: only an administrator may touch the key at all.
  if (!userRights.test(kAdminBit)) return;
  // The full path, because the group is already closed here.
  const QString key = QStringLiteral("preferences/program/usersSupport");
  const bool on = ui->checkBoxProgramUsersActivate->isChecked();
  // Existence counts besides the value. With no key and the box unchecked nothing is written, so
  // the key stays absent. With false stored and the box checked, the step goes on.
  const bool stored = s.contains(key);
  const bool storedOn = s.value(key, false).toBool();
  if (!stored ? !on : on == storedOn) return;  // nothing changes
  // The users database is checked only when support is switched on with no key stored yet; going
  // from a stored false to true skips this.
  if (on && !stored) {
    QString error;
    if (!checkUsersDatabase(&error)) {
      // The box goes back to off to match the store. The page's other preferences have been set
      // above by now, so a failure here holds back only users support.
      ui->checkBoxProgramUsersActivate->setChecked(false);
      prompts().message(this, QMessageBox::Critical, QString(), error);
      return;
    }
  }
  // The change needs the administrator right of whoever is signed in now;
  // a refusal is told and logged.
  if (!requireUsersSupportChange(this)) {
    // Puts the box back to the stored state, so that it does not show a change that was refused.
    ui->checkBoxProgramUsersActivate->setChecked(storedOn);
    return;
  }
  // The running session differs from the choice, so changeUsersSupport does the whole change,
  // storing included. The return keeps the key from being set a second time below.
  if (on != userSession().usersSupport()) {
    // Switched as the program runs: stored, applied and logged there.
    if (!changeUsersSupport(on, this)) ui->checkBoxProgramUsersActivate->setChecked(storedOn);
    return;
  }
  // Reached when the session already runs as chosen and only the store disagrees, for example
  // support on in the session, false stored and the box checked. Writing the key is then enough.
  s.setValue(key, on);
}

void PreferenceDialog::restoreDefaultProgramPreferences() {
  // Signals are not blocked here as they are in the load, so going back from another language
  // shows the restart message.
  selectItemData(ui->comboBoxProgramLanguage, kDefaultLanguage, kDefaultLanguage);
  selectItemData(ui->comboBoxProgramLocale, QStringLiteral("C"), QStringLiteral("C"));
  ui->radioButtonUseRoundIcons->setChecked(true);
  ui->comboBoxIconsColorSchema->setCurrentIndex(0);
  ui->checkBoxUseTextOnIcons->setChecked(false);
  ui->radioButtonUseContextMenu->setChecked(true);
  ui->doubleSpinBoxReportUncFactor->setValue(1.0);
  ui->groupBoxReportLogo->setChecked(false);
  ui->radioButtonReportLogoLeft->setChecked(true);
  ui->spinBoxReportLogoSize->setValue(20);
  // The member is what gets saved and the button only shows it, so the two are changed together.
  reportLogoFile = kQuestionMark;
  showReportLogo();
  ui->checkBoxProgramAcqFinish->setChecked(true);
  // Without the administrator bit the box is left alone, as saveProgramPreferences would not write
  // the key either.
  if (userRights.test(kAdminBit)) ui->checkBoxProgramUsersActivate->setChecked(false);
}

// An empty name means no file was chosen and keeps the present logo. Only the path is kept, so the
// image must stay where it is; once it is gone, the next load falls back to the question mark.
void PreferenceDialog::selectReportLogo() {
  const QString file =
      prompts().openFileName(this, tr("Select logo image file"), QString(),
                             tr("Image files") + QStringLiteral(" (*.jpg *.png *.gif)"));
  if (file.isEmpty()) return;
  reportLogoFile = file;
  showReportLogo();
}

// ---- Model page ----

void PreferenceDialog::initModelPage() {
  ui->pageModel->setToolTip(QStringLiteral("Model's preferences"));
  QComboBox* det = ui->comboBoxDefDetType;
  det->clear();
  // A heading is an item whose flags are set to 0, so it can be neither chosen nor focused.
  // selectItemData reads the same role and passes over it, which keeps a stored 0 from landing on
  // a heading.
  auto heading = [det](const QString& text) {
    det->addItem(text, 0);
    det->setItemData(det->count() - 1, 0, Qt::UserRole - 1);
  };
  // The number, not the row, is what gets stored: NaI(Tl) is 1 though it stands in row 11. Entries
  // can be moved or added freely as long as each keeps its number and no number is used twice.
  auto add = [det](const char* text, int type) { det->addItem(QString::fromLatin1(text), type); };
  heading(tr("low resolution:"));
  add("BGO", 6), add("CaF2", 9), add("CdWO4", 10), add("GSO", 8), add("PVT", 11), add("YAP", 7);
  heading(tr("medium resolution:"));
  add("CeBr3", 3), add("CsI(Tl)", 5), add("LaBr3", 2), add("NaI(Tl)", 1), add("SrI2(Eu)", 4);
  heading(tr("high resolution:"));
  add("CdZn", 12), add("CdZnTe", 13), add("HPGe", 15), add("Si(Li) or Si", 14);

  // Greyed for the user, yet a stored continuumtype of 1 still checks it in the load, because
  // setChecked() also works on a disabled button.
  ui->radioButtonContModelFullSpct->setEnabled(false);
  ui->lineEditBackgroundFile->clear();
  ui->labelBackFile->setEnabled(false);
  ui->lineEditBackgroundFile->setEnabled(false);
  // The "from file" entry has to stay in row 2 with the value 11: continuumOptionClicked() tests
  // the row and continuumFullSpctChanged() tests the value.
  ui->comboContModelFullSpct->addItem(trq("Erosion"), 8);
  ui->comboContModelFullSpct->addItem(trq("SNIP"), 3);
  ui->comboContModelFullSpct->addItem(trq("from file"), 11);
  for (QComboBox* c : {ui->comboContModelSinglet, ui->comboContModelMultiplet}) {
    c->addItem(trq("Linear"), 1);
    c->addItem(trq("Step"), 2);
  }
  // One switch toggles both buttons and so runs the slot twice. That does no harm, as the slot
  // works out every state afresh. These text-based connections are checked only at run time, so a
  // misspelt name still compiles.
  connect(ui->radioButtonContModelFullSpct, SIGNAL(toggled(bool)), this,
          SLOT(continuumOptionClicked()));
  connect(ui->radioButtoContModelIndPeaks, SIGNAL(toggled(bool)), this,
          SLOT(continuumOptionClicked()));
  connect(ui->comboContModelFullSpct, SIGNAL(currentIndexChanged(int)), this,
          SLOT(continuumFullSpctChanged(int)));
  ui->labelModelRoiDefAvChannels->hide();
  ui->spinBoxModelRoiDefAvegChannels->hide();
  // The data is the row again, so the order of these texts fixes the meaning of stored values. The
  // default 1 is "Uncorrected centroid".
  QComboBox* cent = ui->comboBoxModelRoiCentMethod;
  for (const char* t : {"Corrected centroid", "Uncorrected centroid", "Parabolic approximation",
                        "Gaussian approximation"})
    cent->addItem(trq(t), cent->count());
  for (int i = 0; i < cent->count(); ++i) cent->setItemData(i, cent->itemText(i), Qt::ToolTipRole);
  for (QToolButton* b : {ui->toolButtonModelRoiSingletColor, ui->toolButtonModelRoiMultipletColor,
                         ui->toolButtonModelRoiManualAddedColor})
    connect(b, SIGNAL(clicked()), this, SLOT(showRoiColorsDialog()));
  ui->lineEditModelPeakNotID->setText(trq("not ID"));
  ui->doubleSpinBoxModelPeakAngle->setSuffix(QStringLiteral("\u00b0"));
  ui->doubleSpinBoxModelPeakAngle->setDecimals(0);
  ui->doubleSpinBoxModelPeakAngle->setRange(0, 90);
  ui->doubleSpinBoxModelPeakAngle->setValue(0);
  ui->spinBoxModelPeakBaloonTransparency->setRange(0, 100);
  ui->spinBoxModelPeakBaloonTransparency->setValue(20);
  ui->spinBoxModelPeakBaloonTransparency->setSuffix(QStringLiteral("%"));
  for (QToolButton* b :
       {ui->toolButtonModelPeakColor, ui->toolButtonModelPeakColorNotID,
        ui->toolButtonModelPeakBaloonColorText, ui->toolButtonModelPeakBaloonColorBack})
    connect(b, SIGNAL(clicked()), this, SLOT(showPeakColorsDialog()));
  const QString micro = QStringLiteral("\u03bc"), cubed = QStringLiteral("\u00b3");
  // In all three unit lists the value 0 is the default (g, cm³, Bq), wherever it stands: row 1 for
  // mass, the last row for volume, the first for activity. The numbers are stored, so the order on
  // screen is free.
  QComboBox* mass = ui->comboBoxModelUnitsMass;
  mass->clear();
  mass->addItem(QStringLiteral("kg"), 1), mass->addItem(QStringLiteral("g"), 0),
      mass->addItem(QStringLiteral("mg"), 2);
  mass->addItem(micro + trq("g"), 3);
  QComboBox* vol = ui->comboBoxModelUnitsVolume;
  vol->clear();
  vol->addItem(QStringLiteral("L"), 4), vol->addItem(QStringLiteral("dL"), 3),
      vol->addItem(QStringLiteral("mL"), 2);
  vol->addItem(trq("m") + cubed, 1), vol->addItem(trq("cm") + cubed, 0);
  QComboBox* act = ui->comboBoxModelUnitsActivity;
  act->clear();
  act->addItem(QStringLiteral("Bq"), 0), act->addItem(QStringLiteral("kBq"), 1),
      act->addItem(QStringLiteral("MBq"), 2);
  act->addItem(QStringLiteral("Ci"), 3), act->addItem(QStringLiteral("mCi"), 4),
      act->addItem(micro + trq("Ci"), 5);
  ui->labelModelMdaFwhmFactor->setToolTip(
      tr("FWHM multiplier used for MDA calculation of radiations not present in the spectrum"));
  ui->doubleSpinBoxModelMdaFwhmFactor->setToolTip(ui->labelModelMdaFwhmFactor->toolTip());
  // Stored values outside 0.5 to 10 are clamped when loaded, so 20 shows as 10.
  ui->doubleSpinBoxModelMdaFwhmFactor->setRange(0.5, 10);
  ui->doubleSpinBoxModelMdaFwhmFactor->setSingleStep(0.5);
  ui->doubleSpinBoxModelMdaFwhmFactor->setDecimals(2);
  ui->doubleSpinBoxModelMdaFwhmFactor->setSuffix(QStringLiteral(" [x FWHM]"));
  ui->doubleSpinBoxModelMdaFwhmFactor->setValue(2.5);
  ui->checkBoxModelProceduresRequestSampleEdit->setToolTip(
      tr("Always request sample data when executing on active detector connection and from "
         "pre-defined procedure"));
  ui->checkBoxModelProceduresRequestSampleEdit->setChecked(false);
}

void PreferenceDialog::loadModelPreferences() {
  // A local store exists even during a save cycle, but s then refers to the shared one and this
  // stays unused.
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/model"));
  selectItemData(ui->comboBoxDefDetType, s.value(QStringLiteral("defaultDetector"), 1), 1);
  const int continuum = s.value(QStringLiteral("continuumtype"), 0).toInt();
  ui->radioButtonContModelFullSpct->setChecked(continuum == 1);
  // A value that is neither 0 nor 1 is read as the default: individual peaks.
  ui->radioButtoContModelIndPeaks->setChecked(continuum != 1);
  selectItemData(ui->comboContModelFullSpct, s.value(QStringLiteral("fullspectrumcontinuum"), 8),
                 8);
  selectItemData(ui->comboContModelMultiplet, s.value(QStringLiteral("multipletcontinuum"), 2), 2);
  selectItemData(ui->comboContModelSinglet, s.value(QStringLiteral("singletcontinuum"), 1), 1);
  // Sets the member and its button together, so the colour shown is the one a save would write. An
  // absent key reaches storedColour as an invalid variant, with the fallback beside it.
  auto colour = [&](const char* key, QColor& member, QToolButton* button, const QColor& fallback) {
    member = storedColour(s.value(QLatin1String(key)), fallback);
    styleColorButton(button, member);
  };
  // These fallback colours are repeated in restoreDefaultModelPreferences. Change both places, or
  // a first start and Restore Defaults would give different colours.
  colour("roi/singletcolor", roiSingletColor, ui->toolButtonModelRoiSingletColor,
         QColor(0, 0, 255));
  colour("roi/multipletcolor", roiMultipletColor, ui->toolButtonModelRoiMultipletColor,
         QColor(204, 204, 0));
  colour("roi/manuallyaddedcolor", roiManuallyAddedColor, ui->toolButtonModelRoiManualAddedColor,
         QColor(255, 255, 0));
  // The slash makes a subgroup: with the open group the full key is
  // "preferences/model/roi/centroidmethod". The save has to use the same path.
  selectItemData(ui->comboBoxModelRoiCentMethod, s.value(QStringLiteral("roi/centroidmethod"), 1),
                 1);
  ui->lineEditModelPeakNotID->setText(
      s.value(QStringLiteral("peak/notIDprefix"), trq("not ID")).toString());
  ui->doubleSpinBoxModelPeakAngle->setValue(
      s.value(QStringLiteral("peak/labelangle"), 0).toDouble());
  colour("peak/color", peakColor, ui->toolButtonModelPeakColor, QColor(0, 0, 0));
  colour("peak/colorNotID", peakNotIdColor, ui->toolButtonModelPeakColorNotID, QColor(0, 0, 0));
  colour("peak/colorBalloonText", balloonTextColor, ui->toolButtonModelPeakBaloonColorText,
         QColor(0, 0, 0));
  colour("peak/colorBalloonBack", balloonBackColor, ui->toolButtonModelPeakBaloonColorBack,
         QColor(100, 149, 237));
  ui->spinBoxModelPeakBaloonTransparency->setValue(
      s.value(QStringLiteral("peak/colorBalloonTransparency"), 20).toInt());
  selectItemData(ui->comboBoxModelUnitsMass, s.value(QStringLiteral("units/mass"), 0), 0);
  selectItemData(ui->comboBoxModelUnitsVolume, s.value(QStringLiteral("units/volume"), 0), 0);
  selectItemData(ui->comboBoxModelUnitsActivity, s.value(QStringLiteral("units/activity"), 0), 0);
  ui->doubleSpinBoxModelMdaFwhmFactor->setValue(
      s.value(QStringLiteral("mda/fwhmfactor"), 2.5).toDouble());
  ui->checkBoxModelProceduresRequestSampleEdit->setChecked(
      s.value(QStringLiteral("procedures/requestSampleData"), false).toBool());
  s.endGroup();
}

void PreferenceDialog::saveModelPreferences() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/model"));
  // Stores the item's number, not its row. A heading's 0 does not get here after a load, since
  // selectItemData passes over headings and the user cannot pick one.
  s.setValue(QStringLiteral("defaultDetector"), ui->comboBoxDefDetType->currentData().toInt());
  s.setValue(QStringLiteral("continuumtype"),
             ui->radioButtonContModelFullSpct->isChecked() ? 1 : 0);
  s.setValue(QStringLiteral("fullspectrumcontinuum"),
             ui->comboContModelFullSpct->currentData().toInt());
  s.setValue(QStringLiteral("multipletcontinuum"),
             ui->comboContModelMultiplet->currentData().toInt());
  s.setValue(QStringLiteral("singletcontinuum"), ui->comboContModelSinglet->currentData().toInt());
  s.setValue(QStringLiteral("roi/centroidmethod"),
             ui->comboBoxModelRoiCentMethod->currentData().toInt());
  // Colours come from the members, as the buttons hold them only inside a style sheet.
  s.setValue(QStringLiteral("roi/singletcolor"), roiSingletColor);
  s.setValue(QStringLiteral("roi/multipletcolor"), roiMultipletColor);
  s.setValue(QStringLiteral("roi/manuallyaddedcolor"), roiManuallyAddedColor);
  // Saved as plain text, so a prefix that was only the translated default stays in the language it
  // was saved in after the program's language changes.
  s.setValue(QStringLiteral("peak/notIDprefix"), ui->lineEditModelPeakNotID->text());
  s.setValue(QStringLiteral("peak/labelangle"), ui->doubleSpinBoxModelPeakAngle->value());
  s.setValue(QStringLiteral("peak/color"), peakColor);
  s.setValue(QStringLiteral("peak/colorNotID"), peakNotIdColor);
  s.setValue(QStringLiteral("peak/colorBalloonText"), balloonTextColor);
  s.setValue(QStringLiteral("peak/colorBalloonBack"), balloonBackColor);
  s.setValue(QStringLiteral("peak/colorBalloonTransparency"),
             ui->spinBoxModelPeakBaloonTransparency->value());
  s.setValue(QStringLiteral("units/mass"), ui->comboBoxModelUnitsMass->currentData().toInt());
  s.setValue(QStringLiteral("units/volume"), ui->comboBoxModelUnitsVolume->currentData().toInt());
  s.setValue(QStringLiteral("units/activity"),
             ui->comboBoxModelUnitsActivity->currentData().toInt());
  s.setValue(QStringLiteral("mda/fwhmfactor"), ui->doubleSpinBoxModelMdaFwhmFactor->value());
  s.setValue(QStringLiteral("procedures/requestSampleData"),
             ui->checkBoxModelProceduresRequestSampleEdit->isChecked());
  // Must match the beginGroup above, as the shared store goes on to the calibration step.
  s.endGroup();
}

// Repeats the defaults that loadModelPreferences uses for absent keys; the two sets have to agree.
// Nothing is written here, only controls and members change.
void PreferenceDialog::restoreDefaultModelPreferences() {
  selectItemData(ui->comboBoxDefDetType, 1, 1);
  ui->radioButtonContModelFullSpct->setChecked(false);
  ui->radioButtoContModelIndPeaks->setChecked(true);
  selectItemData(ui->comboContModelFullSpct, 8, 8);
  selectItemData(ui->comboContModelMultiplet, 2, 2);
  selectItemData(ui->comboContModelSinglet, 1, 1);
  // The load's counterpart with a fixed colour instead of a stored one; it too changes member and
  // button together.
  auto colour = [this](QColor& member, QToolButton* button, const QColor& c) {
    member = c;
    styleColorButton(button, member);
  };
  colour(roiSingletColor, ui->toolButtonModelRoiSingletColor, QColor(0, 0, 255));
  colour(roiMultipletColor, ui->toolButtonModelRoiMultipletColor, QColor(204, 204, 0));
  colour(roiManuallyAddedColor, ui->toolButtonModelRoiManualAddedColor, QColor(255, 255, 0));
  selectItemData(ui->comboBoxModelRoiCentMethod, 1, 1);
  ui->lineEditModelPeakNotID->setText(trq("not ID"));
  ui->doubleSpinBoxModelPeakAngle->setValue(0);
  colour(peakColor, ui->toolButtonModelPeakColor, QColor(0, 0, 0));
  colour(peakNotIdColor, ui->toolButtonModelPeakColorNotID, QColor(0, 0, 0));
  colour(balloonTextColor, ui->toolButtonModelPeakBaloonColorText, QColor(0, 0, 0));
  colour(balloonBackColor, ui->toolButtonModelPeakBaloonColorBack, QColor(100, 149, 237));
  ui->spinBoxModelPeakBaloonTransparency->setValue(20);
  // One loop serves the three lists because 0 is the default unit's value in each.
  for (QComboBox* c :
       {ui->comboBoxModelUnitsMass, ui->comboBoxModelUnitsVolume, ui->comboBoxModelUnitsActivity})
    selectItemData(c, 0, 0);
  ui->doubleSpinBoxModelMdaFwhmFactor->setValue(2.5);
  ui->checkBoxModelProceduresRequestSampleEdit->setChecked(false);
}

// Enables either the full spectrum controls or the singlet and multiplet ones, never both. The
// background file field also needs "from file" selected, so choosing individual peaks greys it
// whatever the list shows.
void PreferenceDialog::continuumOptionClicked() {
  const bool full = ui->radioButtonContModelFullSpct->isChecked();
  ui->comboContModelFullSpct->setEnabled(full);
  ui->labelContModelFullSpct->setEnabled(full);
  const bool fromFile = full && ui->comboContModelFullSpct->currentIndex() == 2;
  ui->labelBackFile->setEnabled(fromFile);
  ui->lineEditBackgroundFile->setEnabled(fromFile);
  // The casts give the braced list a single element type, which a mix of combo boxes and labels
  // would not have.
  for (QWidget* w : {static_cast<QWidget*>(ui->comboContModelSinglet),
                     static_cast<QWidget*>(ui->labelContModelSinglets),
                     static_cast<QWidget*>(ui->comboContModelMultiplet),
                     static_cast<QWidget*>(ui->labelContModelMultiplet)})
    w->setEnabled(!full);
}

// idx is -1 when the list has no current item, which counts as not from file. Otherwise the item's
// value decides: row 2 holds 11 and enables the field, row 0 holds 8 and greys it.
void PreferenceDialog::continuumFullSpctChanged(int idx) {
  const bool fromFile = idx >= 0 && ui->comboContModelFullSpct->itemData(idx).toInt() == 11;
  ui->labelBackFile->setEnabled(fromFile);
  ui->lineEditBackgroundFile->setEnabled(fromFile);
}

// sender() tells which of the three buttons was clicked. Called directly rather than through a
// signal it is null, no branch matches and nothing happens.
void PreferenceDialog::showRoiColorsDialog() {
  QObject* from = sender();
  if (from == ui->toolButtonModelRoiSingletColor)
    pickAndStyle(roiSingletColor, ui->toolButtonModelRoiSingletColor);
  else if (from == ui->toolButtonModelRoiMultipletColor)
    pickAndStyle(roiMultipletColor, ui->toolButtonModelRoiMultipletColor);
  else if (from == ui->toolButtonModelRoiManualAddedColor)
    pickAndStyle(roiManuallyAddedColor, ui->toolButtonModelRoiManualAddedColor);
}

// Works like showRoiColorsDialog: a further button needs its connection in initModelPage and a
// branch here. The chosen colour goes into the member at once but reaches the settings only with a
// save.
void PreferenceDialog::showPeakColorsDialog() {
  QObject* from = sender();
  if (from == ui->toolButtonModelPeakColor)
    pickAndStyle(peakColor, ui->toolButtonModelPeakColor);
  else if (from == ui->toolButtonModelPeakColorNotID)
    pickAndStyle(peakNotIdColor, ui->toolButtonModelPeakColorNotID);
  else if (from == ui->toolButtonModelPeakBaloonColorText)
    pickAndStyle(balloonTextColor, ui->toolButtonModelPeakBaloonColorText);
  else if (from == ui->toolButtonModelPeakBaloonColorBack)
    pickAndStyle(balloonBackColor, ui->toolButtonModelPeakBaloonColorBack);
}
