// The nuclide library dialog's frame: construction and wiring, the periodic
// table, the nuclide search field and the isotope tree.
#include "NuclideLibraryDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QTreeWidget>
#include <vector>

#include "UnitsTexts.h"
#include "cNukeLib.h"
#include "elements.h"
#include "ui_NuclideLibraryDialog.h"
#include "WindowGeometry.h"

namespace {
const QString kLibraryGeometryKey = QStringLiteral("preferences/nuclearLibrary/geometry");

// The periodic table as rows of 18 columns: the atomic number of each cell,
// -1 for an empty one. Row 7 stays empty between the main table and the
// lanthanides (row 8) and actinides (row 9).
std::vector<int> elementGrid() {
  // Ten rows of 18. The cell index is row * 18 + column, so element 26 in run(3, 0, 19, 36) lands
  // at 54 + 7 = 61, and element 86 in run(5, 2, 71, 86) at 92 + 15 = 107, the last cell of its
  // row.
  std::vector<int> cells(180, -1);
  auto run = [&](int row, int column, int first, int last) {
    for (int z = first; z <= last; ++z)
      cells[static_cast<size_t>(row * 18 + column + (z - first))] = z;
  };
  run(0, 0, 1, 1);
  run(0, 17, 2, 2);
  run(1, 0, 3, 4);
  run(1, 12, 5, 10);
  run(2, 0, 11, 12);
  run(2, 12, 13, 18);
  run(3, 0, 19, 36);
  run(4, 0, 37, 54);
  run(5, 0, 55, 56);
  run(5, 2, 71, 86);
  run(6, 0, 87, 88);
  run(6, 2, 103, 109);
  run(8, 2, 57, 70);
  run(9, 2, 89, 102);
  cells[178] = cells[179] = 0;
  return cells;
}

// The last element that gets a button, though the grid has places up to 109. elementButton and
// selectElement index buttons_ only up to this value, and findNuclide repeats the limit as its own
// literal, z < 105, so the two must change together.
constexpr int kLastElement = 104;
}  // namespace

Button::Button(const QString& text) : QToolButton(nullptr) {
  QFont f = font();
  f.setPointSize(7);
  setFont(f);
  setText(text);
  setStyleSheet(QStringLiteral("border-style: solid;") + QStringLiteral("border-width:1px;") +
                QStringLiteral("border-radius:300px;") + QStringLiteral("border-color: gray;"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

Button::~Button() = default;

// The element grid sizes itself from this hint: 18 columns of 16, 17 gaps of 2 and two margins of
// 2 make 326 pixels across.
QSize Button::sizeHint() const { return QSize(16, 16); }

// Searches the table, built once on first use, and gives the cell index, or -1 for a number the
// grid lacks, such as 110. Only numbers from 1 up make sense here, since -1 and 0 also occur as
// cell values.
int dialogNukeLib::elementGridCell(int z) {
  static const std::vector<int> cells = elementGrid();
  for (size_t k = 0; k < cells.size(); ++k)
    if (cells[k] == z) return static_cast<int>(k);
  return -1;
}

dialogNukeLib::dialogNukeLib(void* document, cNukeLib* library, QWidget* parent,
                             velotra::DocumentState* state)
    : QDialog(parent), ui(new Ui::dialogNukeLib) {
  ui->setupUi(this);
  setWindowTitle(tr("Create or edit nuclides library"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  ui->tableWidgetLibRadiations->setContextMenuPolicy(Qt::CustomContextMenu);
  ui->tableWidgetRadToTovrin->setContextMenuPolicy(Qt::CustomContextMenu);
  ui->comboBoxSrchLibs->setContextMenuPolicy(Qt::CustomContextMenu);
  nukeLib = library;
  documentHandle = document;
  state_ = state;
  runMenu_ = editors::menuExec();
  if (state_)
    connect(state_, &velotra::DocumentState::closing, this, [this]() {
      // Nothing is written back into a document that has gone.
      documentHandle = nullptr;
      tableLoaded_ = false;
      reject();
    });

  ui->treeWidgetIsotopes->clear();
  QGridLayout* grid = ui->gridLayoutPtable;
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(2);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  for (int z = 1; z <= kLastElement; ++z) {
    auto* b = new Button(QString::fromLatin1(getChemicalSymbol(z)));
    b->setObjectName(QStringLiteral("elementButton%1").arg(z));
    b->setToolTip(QStringLiteral("%1: ").arg(z) + tr(getElemNames(z)));
    // The result is used unchecked, so each z up to kLastElement must have a cell. For element 26,
    // 61 / 18 gives row 3 and 61 % 18 gives column 7.
    const int cell = elementGridCell(z);
    grid->addWidget(b, cell / 18, cell % 18);
    connect(b, &QToolButton::clicked, this, [this, z]() { selectElement(z); });
    buttons_[z] = b;
  }

  ui->doubleSpinBoxEnergySearch->setRange(1, 4000);
  ui->doubleSpinBoxEnergySearch->setDecimals(1);
  ui->doubleSpinBoxEnergySearchDelta->setRange(0.01, 100);
  ui->doubleSpinBoxEnergySearchDelta->setDecimals(2);
  ui->doubleSpinBoxEnergySearchDelta->setSingleStep(0.1);
  ui->doubleSpinBoxFilterIntensity->setPrefix(tr("Int") + QStringLiteral(" \u2265 "));
  ui->doubleSpinBoxFilterIntensity->setSuffix(QStringLiteral(" %"));
  const struct {
    const char* text;
    int code;
  } units[] = {
      {QT_TRANSLATE_NOOP("QObject", "seconds"), 1}, {QT_TRANSLATE_NOOP("QObject", "minutes"), 2},
      {QT_TRANSLATE_NOOP("QObject", "hours"), 3},   {QT_TRANSLATE_NOOP("QObject", "days"), 4},
      {QT_TRANSLATE_NOOP("QObject", "months"), 5},  {QT_TRANSLATE_NOOP("QObject", "years"), 6}};
  for (const auto& u : units) ui->comboBoxHLMinUnits->addItem(QObject::tr(u.text), u.code);
  // Both boxes show one model, owned by the first; an entry added to either appears in both, while
  // each keeps its own selection.
  ui->comboBoxHLMaxUnits->setModel(ui->comboBoxHLMinUnits->model());
  for (QGroupBox* g : {ui->groupBoxSrchMin, ui->groupBoxSrchMax, ui->groupBoxEnergySearch2nd}) {
    g->setCheckable(true);
    g->setChecked(false);
  }
  ui->pushButtonAdd->hide();

  setupRadiationTable(ui->tableWidgetLibRadiations, true, IsotopeLayout);
  libraryTableMode_ = 0;
  setupRadiationTable(ui->tableWidgetRadToTovrin, true, DocumentLayout);
  ui->splitterMain->setStretchFactor(1, 1);
  ui->tableWidgetRadToTovrin->setSelectionMode(QAbstractItemView::ExtendedSelection);
  updateSaveButton();
  ui->toolBox->setCurrentIndex(0);
  updateDocumentLinesSummary();

  // Wired only now, so the setup above does not run the slots. The tags are filled afterwards,
  // with updateTagsTree already listening to the box.
  wire();
  editors::restoreGeometry(this, kLibraryGeometryKey);
  fillSearchTags();
  QAbstractItemView* popup = ui->comboBoxSrchLibs->view();
  // Mouse events reach the viewport, not the view itself. The filter installed last runs first, so
  // it sees a right release before the combo box's own popup handling does.
  popup->viewport()->installEventFilter(this);
  popup->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(popup, &QWidget::customContextMenuRequested, this, &dialogNukeLib::showTagsContextMenu);
}

// Runs storeDocumentLines however the dialog was closed. ui still exists here, because members are
// destroyed after this body.
dialogNukeLib::~dialogNukeLib() {
  emit removeNUKLines();
  storeDocumentLines();
}

void dialogNukeLib::wire() {
  connect(ui->lineEditSearchNuclide, &QLineEdit::textChanged, this, &dialogNukeLib::findNuclide);
  connect(ui->treeWidgetIsotopes, &QTreeWidget::itemClicked, this,
          &dialogNukeLib::showDecayRadiations);
  connect(ui->pushButtonEnLibSearch, &QPushButton::clicked, this, &dialogNukeLib::searchEnergy);
  connect(ui->checkBoxViewGammasOnly, &QCheckBox::toggled, this,
          &dialogNukeLib::refreshLibraryTable);
  connect(ui->treeWidgetLibs, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { showTagTreeRadiations(item); });
  connect(ui->checkBoxSelectAll, &QCheckBox::toggled, this, &dialogNukeLib::selectAllToggled);
  connect(ui->doubleSpinBoxFilterIntensity, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
          this, &dialogNukeLib::filterLibraryTable);
  QTableWidget* library = ui->tableWidgetLibRadiations;
  QTableWidget* lines = ui->tableWidgetRadToTovrin;
  // itemChanged comes from changes made by code as well as by the user, so code that fills this
  // table also runs libraryItemChanged unless it blocks the signal. The same holds for
  // factorCellChanged and the lines table.
  connect(library, &QTableWidget::itemChanged, this, &dialogNukeLib::libraryItemChanged);
  connect(library, &QTableWidget::cellClicked, this, &dialogNukeLib::libraryCellClicked);
  for (QTableWidget* t : {library, lines}) {
    connect(t, &QTableWidget::cellPressed, this, [this, t]() { highlightSelectedLine(t); });
    connect(t, &QTableWidget::currentItemChanged, this, [this, t]() { highlightSelectedLine(t); });
    connect(t, &QWidget::customContextMenuRequested, this,
            [this, t]() { showRadiationContextMenu(t); });
  }
  connect(lines, &QTableWidget::itemChanged, this, &dialogNukeLib::factorCellChanged);
  connect(lines, &QTableWidget::activated, ui->pushButtonDelete,
          [this]() { ui->pushButtonDelete->setEnabled(true); });
  connect(ui->pushButtonDelete, &QPushButton::clicked, this, &dialogNukeLib::removeSelectedLines);
  connect(ui->pushButtonSave, &QPushButton::clicked, this, &dialogNukeLib::exportRadiationLibrary);
  connect(ui->pushButtonLoad, &QPushButton::clicked, this, &dialogNukeLib::importRadiationLibrary);
  connect(ui->pushButtonAddTag, &QPushButton::clicked, this, &dialogNukeLib::addSearchTagDialog);
  connect(ui->comboBoxSrchLibs, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &dialogNukeLib::updateTagsTree);
  connect(ui->toolBox, &QToolBox::currentChanged, this, &dialogNukeLib::updateTagsTree);
  connect(ui->tabWidgetLibs, &QTabWidget::currentChanged, this, &dialogNukeLib::updateTagsTree);
}

QToolButton* dialogNukeLib::elementButton(int z) const {
  return z >= 1 && z <= kLastElement ? buttons_[z] : nullptr;
}

// Paints the previous element light blue first and the new one green second. Going from 6 to 26
// leaves 6 blue and 26 green; picking 26 again paints it blue, then green, so it stays green.
// While selectedElement_ is -1 the new element stands in for the previous one.
void dialogNukeLib::selectElement(int z) {
  if (z < 1 || z > kLastElement) return;
  if (selectedElement_ == -1) selectedElement_ = z;
  if (selectedElement_ > 0) {
    buttons_[selectedElement_]->setStyleSheet(QStringLiteral("background-color: lightBlue;"));
    buttons_[z]->setStyleSheet(QStringLiteral("background-color: green;"));
  }
  // The count sizes the buffer, and getIsotopes replaces it with the number it reports. Zero still
  // calls showElementIsotopes, which adds a line saying none were found; a negative count leaves
  // the tree as it was.
  int n = nukeLib->getNumberOfIsotopes(z);
  std::vector<stAIsotope> isotopes;
  if (n > 0) {
    isotopes.resize(static_cast<size_t>(n));
    n = nukeLib->getIsotopes(z, isotopes.data(), n);
  }
  if (n >= 0) showElementIsotopes(z, isotopes.data(), n);
  selectedElement_ = z;
}

// Builds three levels: element, nuclide, decay. Each carries its key in UserRole: the atomic
// number, nucKey and decayKey. findNuclide relies on the first two.
void dialogNukeLib::showElementIsotopes(int z, const stAIsotope* isotopes, int count) {
  QTreeWidget* tree = ui->treeWidgetIsotopes;
  tree->clear();
  tree->setColumnCount(1);
  auto* top =
      new QTreeWidgetItem(tree, QStringList(QStringLiteral("%1: ").arg(z) + tr(getElemNames(z))));
  top->setData(0, Qt::UserRole, z);
  top->setExpanded(true);
  if (count <= 0 || !isotopes) {
    auto* none =
        new QTreeWidgetItem(top, QStringList(tr("No isotopes found in nuclear data library")));
    none->setFlags(Qt::NoItemFlags);
    return;
  }
  const QString symbol = QString::fromLatin1(getChemicalSymbol(z)).trimmed();
  for (int i = 0; i < count; ++i) {
    const stAIsotope& iso = isotopes[i];
    auto* nuclide =
        new QTreeWidgetItem(top, QStringList(symbol + QStringLiteral("-%L1").arg(iso.at)));
    // Kept unsigned to match toUInt in findNuclide: the keys built there have the top bit set.
    nuclide->setData(0, Qt::UserRole, static_cast<uint>(iso.nucKey));
    for (const stADecay& d : iso.decays) {
      QString mode;
      cNukeLib::bGetDecayMode(d.decayMode, &mode);
      auto* decay =
          new QTreeWidgetItem(nuclide, QStringList(mode + QStringLiteral(" (%1) HL= %2 ")
                                                              .arg(d.branching, 0, 'f', 1)
                                                              .arg(halfLifeText(d.halfLifeText))));
      decay->setData(0, Qt::UserRole, d.decayKey);
    }
  }
}

void dialogNukeLib::findNuclide(const QString& text) {
  int z = -1, a = 0;
  if (!decodeNuclide(text.toUtf8().toStdString(), nullptr, &z, &a)) return;
  // Rebuilds the tree for the element before the search below. With no mass number the work ends
  // there.
  if (z != -1 && z < 105) selectElement(z);
  if (a == 0 || z < 1) return;
  // Builds the key to compare with the stored nucKey: the top bit, then z in seven bits, then the
  // neutron number in eight. For z 55 and a 137 the neutron number is 82, 0x52, and the key is
  // 0xB7520000. The low 16 bits are zero, so only keys with zeros there are found.
  const uint key =
      0x80000000u | (static_cast<uint>(z & 0x7F) << 24) | (static_cast<uint>((a - z) & 0xFF) << 16);
  QTreeWidget* tree = ui->treeWidgetIsotopes;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* element = tree->topLevelItem(i);
    // The tree can still show another element when selectElement got a negative count or when z
    // has no button.
    if (element->data(0, Qt::UserRole).toInt() != z) continue;
    for (int k = 0; k < element->childCount(); ++k) {
      QTreeWidgetItem* nuclide = element->child(k);
      if (nuclide->data(0, Qt::UserRole).toUInt() != key) continue;
      nuclide->setExpanded(true);
      tree->scrollToItem(nuclide, QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

// Has to run after each change in the number of library rows, as it looks at the count only when
// called.
void dialogNukeLib::updateSaveButton() {
  ui->pushButtonSave->setEnabled(ui->tableWidgetLibRadiations->rowCount() > 0);
}

// Returning true swallows the event. The type is tested first because the cast holds only for
// mouse events.
bool dialogNukeLib::eventFilter(QObject*, QEvent* event) {
  // Only on the tag list's viewport: a right click opens the tag menu
  // without choosing the entry under it.
  return event->type() == QEvent::MouseButtonRelease &&
         static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
}

void dialogNukeLib::closeEvent(QCloseEvent* event) {
  editors::storeGeometry(this, kLibraryGeometryKey);
  QDialog::closeEvent(event);
}
