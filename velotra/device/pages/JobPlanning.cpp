// Automatic jobs: the planning that gathers a job plan from the user
// (refusing what cannot start), and the summary page of the planned runs.
#include "JobRuns.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <string>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "PanelRights.h"
#include "JobsConfigDialog.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "RunControlPage.h"
#include "SettingsFiles.h"
#include "VelotraFileIo.h"

namespace VARN {

using panel::trPanel;

namespace {

// Configuration files are small; anything past this is not one.
constexpr std::size_t kConfigReadCap = 64u << 20;

const char kHead[] =
    "             <!DOCTYPE html>             <html>                 <head>                 "
    "<title>JOBS</title>                 </head>             <body>                 <div "
    "align='center'>";

// The pattern tries "\r\n" before the single characters, so a Windows line end splits once and
// leaves no empty line behind it. The cast to int holds because JobPresetLines reads at most
// kConfigReadCap bytes.
QStringList textLines(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), int(bytes.size()))
      .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// A number as the page shows it: whole numbers without a decimal point.
QString shown(double v) { return QString::number(v, 'g', 15); }

// Text that is not a number counts as 0, which JobPresetLines takes as "no preset".
double number(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? v : 0;
}

// The value a line gives its key: the second tab field of a text
// configuration; in XML the element's text after the key, up to its first
// blank (a unit may follow the number).
double lineValue(const QString& line, const QString& key, bool text) {
  if (text) {
    // A line "KEY<tab>1000" gives 1000; without a tab there is no value field and the result is 0.
    const QStringList fields = line.split(QLatin1Char('\t'));
    return fields.size() > 1 ? number(fields[1]) : 0;
  }
  // The search for ">" starts behind the key, so a ">" earlier in the line is not taken for the
  // end of the opening tag. "<KEY>300 s</KEY>" gives "300 s", and its first word gives 300.
  const int open = line.indexOf(QLatin1Char('>'), line.indexOf(key) + key.size());
  if (open < 0) return 0;
  int close = line.indexOf(QLatin1Char('<'), open + 1);
  // An element that closes on a later line has its value read up to the end of this one.
  if (close < 0) close = line.size();
  const QString value = line.mid(open + 1, close - open - 1).trimmed();
  return number(value.section(QLatin1Char(' '), 0, 0));
}

// The device name as it goes into a file name: characters that could
// change the path become "_".
QString fileSafe(const std::string& name) {
  QString s = QString::fromStdString(name);
  // Letters and digits are judged by Unicode, so accented letters stay; "A/B 1" becomes "A_B_1".
  for (QChar& c : s)
    if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ||
          c == QLatin1Char('.')))
      c = QLatin1Char('_');
  // Dots pass the loop above, so the names "." and "..", which stand for folders, have to be
  // caught here together with the empty one.
  if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
    s = QStringLiteral("device");
  return s;
}

// The filter of a chosen file: the one its extension names, so that the
// file is read as what it is; else the dialog's.
QString formatOf(const QString& file, const QString& selected) {
  // The comparison is case-sensitive: "run.XML" matches none of the extensions and keeps the
  // filter selected in the dialog.
  const QString ext = QFileInfo(file).suffix();
  if (ext == QLatin1String("config")) return QStringLiteral("Config files (*.config)");
  if (ext == QLatin1String("xml")) return QStringLiteral("XML files (*.xml)");
  if (ext == QLatin1String("gxml") || selected.isEmpty())
    return QStringLiteral("GXML files (*.gxml)");
  return selected;
}

// Returns bare file names, not paths; the folders kept in the plan therefore end in "/" and are
// put in front when a file is read.
QStringList configFiles(const QString& folder) {
  // Sorted by name, so that the runs come in an order the user can predict.
  return QDir(folder).entryList({QStringLiteral("*.config"), QStringLiteral("*.gxml")}, QDir::Files,
                                QDir::Name);
}

}  // namespace

// Planning empties the job log in this folder and JobSeries::appendLogLine adds to it, so both
// must get the same path from here.
QString jobsHomeFolder() { return QDir::homePath() + QStringLiteral("/Velotra"); }

// Scans the file line by line and returns HTML lines for the presets it finds. *anyPreset turns
// true only for a value above zero; a file that cannot be read gives empty text and false, which
// the summary shows as a run without a preset.
QString JobPresetLines(const QString& path, bool* anyPreset) {
  struct Key {
    const char* key;
    const char* line;
    bool counts;
  };
  static const Key keys[] = {
      {PARAM_CH_STOP_MODE_COUNTS_IN_ROI, "Preset counts in ROI: %1", true},
      {PARAM_CH_STOP_MODE_TOTAL_COUNTS, "Preset total counts: %1", true},
      {PARAM_CH_STOP_MODE_REALTIME, "Preset real time: %1 s", false},
      {PARAM_CH_STOP_MODE_LIVETIME, "Preset live time: %1 s", false},
      {PARAM_CH_MEASUREMENT_TIME_SLOW, "Preset real time: %1 s", false},
  };
  *anyPreset = false;
  std::string bytes, error;
  if (!velotra::readRegularFile(path.toStdString(), kConfigReadCap, &bytes, &error)) return {};
  const bool text = path.section(QLatin1Char('.'), -1) == QLatin1String("config");
  QString out;
  // One entry for each of the first four keys; the fifth key has none.
  bool seen[4] = {false, false, false, false};
  for (const QString& line : textLines(bytes)) {
    int hit = -1;
    // The first key of the table found in the line wins, so the order of the table decides when a
    // line holds more than one.
    for (int k = 0; k < 5 && hit < 0; ++k)
      if (line.contains(QLatin1String(keys[k].key))) hit = k;
    if (hit >= 0) {
      const double v = lineValue(line, QLatin1String(keys[hit].key), text);
      // A stop condition stored as 0 is not active and gets no line on the page.
      if (v > 0) {
        out += QString::fromLatin1(keys[hit].line).arg(shown(v)) + QStringLiteral("<br>");
        *anyPreset = true;
      }
      // Index 4 must leave the loop here, since seen[4] would lie past the end of the array.
      if (hit == 4) break;
      seen[hit] = true;
      // The four keys count as seen even with the value 0, so the scan can end early in a file
      // without active presets.
      if (seen[0] && seen[1] && seen[2] && seen[3]) break;
    } else if (line.contains(QLatin1String(DATA_PARAM_LIST_SAVEMODE))) {
      // Mode 2: the program itself saves the events; in any other the
      // device writes its own list files again at every run.
      if (lineValue(line, QLatin1String(DATA_PARAM_LIST_SAVEMODE), text) != 2)
        out += QStringLiteral(
            "Warning: list files saved on device will be overwritten at every run!<br>");
    }
  }
  return out;
}

// Builds the page that the job dialog shows during run currentRun, with run numbers counted from
// 0. For a folder plan the file lists hold bare names and the folders end in "/"; for a
// single-file plan the folders are empty and the lists hold full paths.
QString BuildJobsSummary(const QString& folderA, const QStringList& filesA, int currentRun,
                         int planKind, int runs, bool procedureDrivesAcquisition,
                         const QString& procedureFile, bool bothChannels, const QString& folderB,
                         const QStringList& filesB) {
  QString page = QString::fromLatin1(kHead);
  page += QStringLiteral("AUTOMATIC JOBS ARE ACTIVE<br>");
  page += QStringLiteral("Total number of planned measurement runs: %1<br><br>").arg(runs);
  for (int j = 0; j < filesA.size(); ++j) {
    // A plan of kind 2 has one file for all its runs, so its single entry stands for the current
    // one: in run 3 the loop is at j = 0 but the page says "Job run number 3".
    const bool bold = j == currentRun || planKind == 2;
    if (bold) page += QStringLiteral("<b>");
    page += QStringLiteral("Job run number %1:<br>").arg(bold ? currentRun : j);
    // The second list may be shorter or empty, as it is when one channel runs alone.
    const QString fileB = j < filesB.size() ? filesB[j] : QString();
    if (bothChannels)
      page += QStringLiteral("Configuration files: ") + filesA[j] + QStringLiteral("<br>") + fileB;
    else
      page += QStringLiteral("Configuration file: ") + filesA[j];
    page += QStringLiteral("<br>");
    // When the procedure file drives the acquisition, the presets in the configuration files are
    // ignored, so they are not listed.
    if (procedureDrivesAcquisition) {
      page += QStringLiteral("Procedure file:") + procedureFile + QStringLiteral("<br>");
    } else {
      bool presetA = false, presetB = false;
      page += JobPresetLines(folderA + filesA[j], &presetA);
      if (bothChannels && !fileB.isEmpty()) page += JobPresetLines(folderB + fileB, &presetB);
      if (!presetA && !presetB)
        page += QStringLiteral("No preset stop condition set for this run!");
      page += QStringLiteral("<br>");
    }
    if (bold) page += QStringLiteral("</b>");
    page += QStringLiteral("<br>");
  }
  return page;
}

// ---------------------------------------------------------------- planning

bool JobRuns::PlanJobs(JobPlan* plan) {
  QWidget* parent = panel_.parentWidget();
  // Returns false so that a refusal can show its message and leave PlanJobs in one statement.
  auto critical = [parent](const QString& title, const QString& text) {
    prompts().critical(parent, title, text);
    return false;
  };
  if (!panel_.binding().document())
    return critical(trPanel("Save Settings"), trPanel("Error starting jobs: cannot get GammaDoc"));
  if (!panel_.activeBoard() || !panel_.activeChannel()) return false;
  if (!panel_.rights().requireControlRight(page_.jobsButton())) return false;

  // The job log starts empty; each run appends its line.
  const QString home = jobsHomeFolder();
  QDir().mkpath(home);
  std::string error;
  // A failure here does not stop the jobs: the log then keeps its old lines and the new ones
  // follow them. The log is emptied before the dialogs open, so a plan cancelled later has already
  // cleared it.
  if (!velotra::replaceFile((home + QStringLiteral("/TFile.txt")).toStdString(), "", 0, &error))
    logger().log(kLevelWarning, "Job log not emptied: " + error);

  // The answers are gathered in a local plan and copied to the caller at the very end, so a
  // refusal or a cancelled dialog leaves *plan as it was.
  JobPlan p;
  p.hasSampleChanger = panel_.activeChannel()->hasSampleChanger();
  ModelParameter* running = panel_.activeBoard()->getParameter(PARAM_ACQRUNNING);
  bool acquiring = false;
  try {
    // A board without this parameter counts as not acquiring; a failed read refuses the jobs.
    acquiring = running && running->getValue().number != 0;
  } catch (const VARNMCAException& e) {
    return critical(trPanel("Automatic acquisition"), QString::fromStdString(e.fullText()));
  }
  if (acquiring)
    return critical(
        trPanel("Automatic acquisition"),
        QStringLiteral("Acquisition is active.\nStop acquisition before starting automatic runs."));

  // This has to come before runJobs, whose CloseRefusal ignores close events of widgets that are
  // not dialogs.
  panel_.parentWidget()->close();

  const std::vector<Board*> boards = Model::instance().boards();
  if (boards.size() > 1)
    prompts().warning(parent, QStringLiteral("Automatic acquisition"),
                      QStringLiteral("Multi-Board automatic jobs are not supported.\nJobs will run "
                                     "only for active board."));
  // The position in the model's board list is what JobSeries later uses to find the other
  // channel's document.
  for (size_t i = 0; i < boards.size(); ++i)
    if (boards[i] == panel_.activeBoard()) p.boardIndex = int(i);
  // finishJobs puts this mode back after the runs and derives the board-level start from it.
  p.savedStartMode = page_.startModeIndex();

  const auto& channels = panel_.activeBoard()->channels();
  p.activeChannel = panel_.activeChannel()->getIndex();
  // Channel 0 pairs with 1, and any other active channel pairs with 0.
  p.otherChannel = p.activeChannel == 0 ? 1 : 0;
  // Two-channel runs need a second channel, and every channel connected.
  bool allConnected = channels.size() >= 2;
  for (const auto& c : channels) allConnected = allConnected && c->isConnected();
  if (allConnected)
    p.bothChannels =
        prompts().message(parent, QMessageBox::Information, trPanel("Question"),
                          QStringLiteral("Run Jobs for both channels with Start Mode "
                                         "synchronized?\nSelect No to use only active channel."),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;

  jobs_config dialog(parent, p.hasSampleChanger, p.bothChannels);
  if (prompts().exec(&dialog) != QDialog::Accepted) return false;
  // Kind 1 takes a folder with one configuration file per run; the other kinds repeat a single
  // file for a number of cycles.
  p.planKind = dialog.batchMode;

  // The local list-mode files, named as the list-mode page names them.
  std::vector<Channel*> used{panel_.activeChannel()};
  if (p.bothChannels && size_t(p.otherChannel) < channels.size())
    used.push_back(channels[size_t(p.otherChannel)].get());
  for (Channel* c : used) {
    ModelParameter* mode = c->getParameter(MODEL_PARAM_LIST_SAVEMODE);
    ModelParameter* name = c->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
    // A channel without a local list-file parameter is passed over.
    if (!name) continue;
    const bool ascii = mode && mode->currentValue().codename == MODEL_VALUE_SAVEMODE_FILE_ASCII;
    // Model "AB 1" with serial 12 on channel 0 gives "AB_1_SN_12data_ch0.bin", or ".txt" when the
    // save mode is ASCII.
    const QString file = home + QLatin1Char('/') +
                         fileSafe(panel_.activeBoard()->info().modelName) + QStringLiteral("_SN_") +
                         QString::number(panel_.activeBoard()->info().serial) +
                         QStringLiteral("data_ch") + QString::number(c->getIndex()) +
                         (ascii ? QStringLiteral(".txt") : QStringLiteral(".bin"));
    // A name the device refuses is logged, and the planning goes on.
    try {
      name->setValue(file.toStdString());
    } catch (const VARNMCAException& e) {
      logger().log(kLevelError, "Jobs: list file name: " + e.fullText());
    }
  }

  p.workingFolder = prompts().existingDirectory(
      parent, trPanel("Select working directory (output files will be saved to that folder).\n"),
      home);
  if (p.workingFolder.isEmpty()) return false;
  // Output names are joined with "/", so trailing slashes go: "/data/runs//" becomes "/data/runs".
  // The length check keeps the root folder "/" from becoming empty.
  while (p.workingFolder.size() > 1 && p.workingFolder.endsWith(QLatin1Char('/')))
    p.workingFolder.chop(1);

  if (p.planKind != 1) {
    p.runs = dialog.nCycles;
    const QString filter =
        QStringLiteral("GXML files (*.gxml);;Config files (*.config);;XML files (*.xml)");
    const QString start = SettingsFiles::configurationsFolder();
    QString format;
    const QString a = prompts().openFileName(
        parent, trPanel("Select configuration file for Channel %1").arg(p.activeChannel), start,
        filter, &format);
    if (a.isEmpty()) return false;
    // The full path goes into the list while folderA stays empty, so joining folder and file still
    // gives a valid path.
    p.filesA << a;
    p.formatA = format = formatOf(a, format);
    if (p.bothChannels) {
      const QString b = prompts().openFileName(
          parent, trPanel("Select configuration file for Channel %1").arg(p.otherChannel), start,
          filter, &format);
      if (b.isEmpty()) return false;
      p.filesB << b;
      p.formatB = formatOf(b, format);
      p.channelTag = QStringLiteral("ch");
    }
  } else {
    const QString root =
        prompts().existingDirectory(parent, trPanel("Select configuration files folder.\n"), home);
    if (root.isEmpty()) return false;
    if (!p.bothChannels) {
      p.folderA = root + QLatin1Char('/');
      p.filesA = configFiles(p.folderA);
    } else {
      // The channel-0 folder is the last sub-folder whose name holds "CH0"
      // (any case); channel 1's is that name with the "CH0" made "CH1".
      QString ch0;
      int at = -1;
      for (const QString& sub :
           QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const int i = sub.indexOf(QLatin1String("ch0"), 0, Qt::CaseInsensitive);
        if (i >= 0) {
          ch0 = sub;
          at = i;
        }
      }
      auto missing = [parent](const QString& text) {
        prompts().warning(parent, trPanel("Error"), text);
        return false;
      };
      if (at < 0) return missing(trPanel("Subfolder CH0 not found in the selected directory."));
      QString ch1 = ch0;
      // The digit is two places after the start of the match, and the rest of the name keeps its
      // case: in "Run_CH0" the match is at 4, and changing index 6 gives "Run_CH1".
      ch1[at + 2] = QLatin1Char('1');
      if (!QFileInfo(root + QLatin1Char('/') + ch1).isDir())
        return missing(trPanel("Subfolder CH1 not found in the selected directory."));
      const QString folders[2] = {root + QLatin1Char('/') + ch0 + QLatin1Char('/'),
                                  root + QLatin1Char('/') + ch1 + QLatin1Char('/')};
      // Folder A belongs to the active channel, whichever number it has: with channel 1 active, A
      // is the CH1 folder and B the CH0 folder.
      p.folderA = folders[p.activeChannel == 1 ? 1 : 0];
      p.folderB = folders[p.activeChannel == 1 ? 0 : 1];
      p.filesA = configFiles(p.folderA);
      p.filesB = configFiles(p.folderB);
      p.channelTag = QStringLiteral("ch");
    }
    for (const QString* folder : {&p.folderA, &p.folderB}) {
      if (folder == &p.folderB && !p.bothChannels) continue;
      const QStringList& files = folder == &p.folderA ? p.filesA : p.filesB;
      if (files.isEmpty())
        return critical(trPanel("Error"), QStringLiteral("No configuration file found in folder ") +
                                              *folder + QStringLiteral("."));
    }
    // Run r takes the r-th file of each folder: channel B needs as many.
    if (p.bothChannels && p.filesB.size() < p.filesA.size())
      return critical(trPanel("Error"),
                      trPanel("The folder %1 holds fewer configuration files than %2.")
                          .arg(p.folderB, p.folderA));
    // Folder A sets the number of runs; further files in folder B stay unused.
    p.runs = p.filesA.size();
  }

  // Taken as entered; JobSeries::askOptions later raises a wait of 1 to 4 seconds to 5.
  p.wait = dialog.waitTime;
  // This takes effect only together with hasSampleChanger, which askOptions checks as well.
  p.sampleChangerEnabled = dialog.sampleChangerEnabled;
  p.sampleChangerMode = dialog.advanceMode;
  p.readyPolarity = dialog.readyPolarity;
  p.advancePolarity = dialog.advancePolarity;
  p.procedureEnabled = dialog.procedureEnabled;
  p.procedureFile = dialog.procedureFile;
  // 0 saves GXML and 1 saves SPE; for other values jobOutputName returns an empty name and no
  // document is saved.
  p.outputFormat = dialog.outputFormat;
  *plan = p;
  return true;
}

void JobRuns::StartJobs(bool) {
  JobPlan plan;
  if (!PlanJobs(&plan)) return;
  jobPlan_ = std::make_shared<const JobPlan>(plan);
  logger().logf(kLevelInfo, "Automatic jobs planned: %d runs.", plan.runs);
  // JobSeries keeps a reference to this local plan, which holds because runJobs returns only after
  // the last run and the restoring of the settings.
  runJobs(plan);
}

}  // namespace VARN
