// The device dock's widgets by object name, as the tests drive them: each
// is looked up in the dock wherever it sits, whichever page or group builds
// it, so that the tests read the same whatever class holds a widget. The
// list names every widget inside the dock with its class; a widget that is not
// found, or not of that class (or one derived from it), is listed in missing.
#pragma once

#include <QtWidgets>
#include <memory>

#include "PageScrollArea.h"

// Each entry is X(Class, name), and whoever expands the list passes in the macro that X stands
// for. DockForm expands it to declare its pointers and form() to fill them, so a widget added here
// gets both at once. The name must be a C++ identifier that occurs once in the list, and must
// match the widget's object name letter for letter, case included. Every line but the last ends in
// a backslash; a // comment inside the list would swallow the entries after it, since the lines
// are joined before comments are removed.
#define DOCK_FORM_WIDGETS(X)                    \
  X(QWidget, dockWidgetContents)                \
  X(QGroupBox, groupBox_3)                      \
  X(QPushButton, pushButton_BInfo)              \
  X(QGroupBox, groupBox_ChSettings)             \
  X(QGroupBox, groupBox_2)                      \
  X(QPushButton, pushButton_Import_dev)         \
  X(QPushButton, pushButton_Save_dev)           \
  X(QPushButton, pushButton_Delete_dev)         \
  X(QPushButton, pushButton_Import_file)        \
  X(QPushButton, pushButton_Save_file)          \
  X(QGroupBox, groupBox_Copy)                   \
  X(QRadioButton, radioButton_from)             \
  X(QRadioButton, radioButton_to)               \
  X(QComboBox, comboBox_ch)                     \
  X(QPushButton, pushButton_Copy)               \
  X(QTabWidget, tabWidget_Settings)             \
  X(QWidget, tab_HV)                            \
  X(PageScrollArea, scrollArea_HV)              \
  X(QWidget, scrollContents_HV)                 \
  X(QGroupBox, groupBox_13)                     \
  X(QLabel, label_61)                           \
  X(QLineEdit, lineEdit_HVCh0)                  \
  X(QLabel, label_62)                           \
  X(QLineEdit, lineEdit_HVPol0)                 \
  X(QLabel, label_67)                           \
  X(QComboBox, comboBox_HVR0)                   \
  X(QLabel, label_66)                           \
  X(QPushButton, pushButton_HVPow0)             \
  X(QLabel, label_68)                           \
  X(QComboBox, comboBox_HVInh0)                 \
  X(QLabel, label_69)                           \
  X(QSpinBox, spinBox_VSet0)                    \
  X(QLabel, label_70)                           \
  X(QSpinBox, spinBox_Ramp0)                    \
  X(QLabel, label_71)                           \
  X(QLineEdit, lineEdit_VMon0)                  \
  X(QLabel, label_72)                           \
  X(QLineEdit, lineEdit_IMon0)                  \
  X(QLabel, label_73)                           \
  X(QLineEdit, lineEdit_HVSt0)                  \
  X(QLabel, label_Led0)                         \
  X(QGroupBox, groupBox_14)                     \
  X(QLabel, label_74)                           \
  X(QLineEdit, lineEdit_HVCh1)                  \
  X(QLabel, label_75)                           \
  X(QLineEdit, lineEdit_HVPol1)                 \
  X(QLabel, label_77)                           \
  X(QComboBox, comboBox_HVR1)                   \
  X(QLabel, label_76)                           \
  X(QPushButton, pushButton_HVPow1)             \
  X(QLabel, label_78)                           \
  X(QComboBox, comboBox_HVInh1)                 \
  X(QLabel, label_79)                           \
  X(QSpinBox, spinBox_VSet1)                    \
  X(QLabel, label_80)                           \
  X(QSpinBox, spinBox_Ramp1)                    \
  X(QLabel, label_81)                           \
  X(QLineEdit, lineEdit_VMon1)                  \
  X(QLabel, label_82)                           \
  X(QLineEdit, lineEdit_IMon1)                  \
  X(QLabel, label_83)                           \
  X(QLineEdit, lineEdit_HVSt1)                  \
  X(QLabel, label_Led1)                         \
  X(QWidget, tab_Input)                         \
  X(PageScrollArea, scrollArea_Input)           \
  X(QWidget, scrollContents_Input)              \
  X(QGroupBox, groupBox_Polarity)               \
  X(QRadioButton, radioButton_neg)              \
  X(QRadioButton, radioButton_pos)              \
  X(QGroupBox, groupBox_PreAmpl)                \
  X(QComboBox, comboBox_PreAmp)                 \
  X(QGroupBox, groupBox_Coupling)               \
  X(QComboBox, comboBox_Coupling)               \
  X(QGroupBox, groupBox_CGain)                  \
  X(QLabel, label_3)                            \
  X(QComboBox, comboBox_Gain)                   \
  X(QLabel, label_4)                            \
  X(QLineEdit, lineEdit_InRange)                \
  X(QSlider, horizontalSlider_FGain)            \
  X(QLabel, label_6)                            \
  X(QLabel, label_7)                            \
  X(QLabel, label_5)                            \
  X(QDoubleSpinBox, doubleSpinBox_FGain)        \
  X(QGroupBox, groupBox_Special)                \
  X(QGroupBox, groupBox_trgho)                  \
  X(QLabel, label_13)                           \
  X(QDoubleSpinBox, doubleSpinBox_trgho)        \
  X(QGroupBox, groupBox_sat_inh_int)            \
  X(QLabel, label_10)                           \
  X(QDoubleSpinBox, doubleSpinBox_sat_inh_int)  \
  X(QGroupBox, groupBox_sat_inh_ext)            \
  X(QLabel, label_22)                           \
  X(QDoubleSpinBox, doubleSpinBox_sat_inh_ext)  \
  X(QGroupBox, groupBox_7)                      \
  X(QLabel, label_8)                            \
  X(QDoubleSpinBox, doubleSpinBox_m)            \
  X(QGroupBox, groupBox_Autoset)                \
  X(QGroupBox, groupBox_DCO)                    \
  X(QComboBox, comboBox_DCO)                    \
  X(QPushButton, pushButton_StartDCO)           \
  X(QLabel, label_DCO)                          \
  X(QDoubleSpinBox, doubleSpinBox_DCO)          \
  X(QGroupBox, groupBox_thr)                    \
  X(QComboBox, comboBox_thr)                    \
  X(QPushButton, pushButton_StartThr)           \
  X(QLabel, label_thr)                          \
  X(QSpinBox, spinBox_thr)                      \
  X(QGroupBox, groupBox_PoleZero)               \
  X(QComboBox, comboBox_PZ)                     \
  X(QPushButton, pushButton_StartPZ)            \
  X(QLabel, label_PZ)                           \
  X(QDoubleSpinBox, doubleSpinBox_PZ)           \
  X(QPushButton, pushButton_optimize)           \
  X(QWidget, tabEnergyFilter)                   \
  X(PageScrollArea, scrollArea_EnergyFilter)    \
  X(QWidget, scrollContents_EnergyFilter)       \
  X(QGroupBox, groupBox)                        \
  X(QLabel, label_11)                           \
  X(QDoubleSpinBox, doubleSpinBox_k)            \
  X(QLabel, label_12)                           \
  X(QDoubleSpinBox, doubleSpinBox_ftop)         \
  X(QLabel, label_14)                           \
  X(QDoubleSpinBox, doubleSpinBox_pkdel)        \
  X(QLabel, label_59)                           \
  X(QDoubleSpinBox, doubleSpinBox_pkho)         \
  X(QGroupBox, groupBox_9)                      \
  X(QLabel, label_15)                           \
  X(QComboBox, comboBox_Bl)                     \
  X(QGroupBox, gBox_Bline_Corr)                 \
  X(QLabel, label_64)                           \
  X(QLineEdit, lineEdit_Trap_Bline_Corr)        \
  X(QLabel, label_84)                           \
  X(QDoubleSpinBox, dBox_bline_corr)            \
  X(QCheckBox, checkBox_LFR)                    \
  X(QGroupBox, groupBox_stabilizer)             \
  X(QPushButton, pushButton_select_ROI)         \
  X(QLabel, label_23)                           \
  X(QSpinBox, spinBox_stabilizer_ROIl)          \
  X(QLabel, label_24)                           \
  X(QSpinBox, spinBox_stabilizer_ROIh)          \
  X(QLabel, label_25)                           \
  X(QSpinBox, spinBox_stabilizer_time)          \
  X(QGroupBox, groupBox_15)                     \
  X(QLabel, label_27)                           \
  X(QLineEdit, lineEdit_stabilizer_status)      \
  X(QPushButton, pushButton_stabilizer_reset)   \
  X(QGroupBox, groupBox_SCA)                    \
  X(QLabel, label_17)                           \
  X(QSpinBox, spinBox_SCA_LLD)                  \
  X(QLabel, label_41)                           \
  X(QSpinBox, spinBox_SCA_ULD)                  \
  X(QLabel, label_34)                           \
  X(QComboBox, comboBox_SCA_polarity)           \
  X(QGroupBox, groupBox_5)                      \
  X(QLabel, label_42)                           \
  X(QLineEdit, lineEdit_Rate)                   \
  X(QLabel, label_43)                           \
  X(QLineEdit, lineEdit_Counts)                 \
  X(QPushButton, pushButton_Reset_Counters)     \
  X(QGroupBox, groupBox_11)                     \
  X(QLabel, label)                              \
  X(QComboBox, comboBox_ADC_Channels)           \
  X(QLabel, label_31)                           \
  X(QSpinBox, spinBox_spe_cutL)                 \
  X(QLabel, label_30)                           \
  X(QSpinBox, spinBox_spe_cutH)                 \
  X(QWidget, tab_Coincidence)                   \
  X(PageScrollArea, scrollArea_Coincidence)     \
  X(QWidget, scrollContents_Coincidence)        \
  X(QGroupBox, groupBox_GPIO)                   \
  X(QLabel, label_36)                           \
  X(QComboBox, comboBox_FP_GPIO_mode)           \
  X(QLabel, label_37)                           \
  X(QComboBox, comboBox_BP_GPIO_mode)           \
  X(QLabel, label_26)                           \
  X(QDoubleSpinBox, doubleSpinBox_GPIO_Len)     \
  X(QGroupBox, groupBox_NeighCoinc)             \
  X(QLabel, label_29)                           \
  X(QComboBox, comboBox_CoincType)              \
  X(QLabel, label_28)                           \
  X(QDoubleSpinBox, doubleSpinBox_CoincL)       \
  X(QCheckBox, checkBox_apply_coinc_all)        \
  X(QPushButton, pushButton_DTPlot)             \
  X(QLabel, label_9)                            \
  X(QDoubleSpinBox, doubleSpinBox_Coinc_delay)  \
  X(QWidget, tab_Gate_Inh)                      \
  X(PageScrollArea, scrollArea_Gate_Inh)        \
  X(QWidget, scrollContents_Gate_Inh)           \
  X(QGroupBox, groupBox_FP_Gate)                \
  X(QLabel, label_57)                           \
  X(QComboBox, comboBox_Gate_level)             \
  X(QGroupBox, groupBox_FP_Inh)                 \
  X(QLabel, label_60)                           \
  X(QComboBox, comboBox_Inh_level)              \
  X(QGroupBox, groupBox_FP_TRP)                 \
  X(QLabel, label_63)                           \
  X(QComboBox, comboBox_TRP_level)              \
  X(QLabel, label_53)                           \
  X(QDoubleSpinBox, doubleSpinBox_GPIO_Len_2)   \
  X(QWidget, tab_RunControl)                    \
  X(PageScrollArea, scrollArea_RunControl)      \
  X(QWidget, scrollContents_RunControl)         \
  X(QLabel, label_44)                           \
  X(QComboBox, comboBox_SMode)                  \
  X(QLabel, label_35)                           \
  X(QDoubleSpinBox, doubleSpinBox_start_delay)  \
  X(QLabel, label_38)                           \
  X(QComboBox, comboBox_ext_sin_pol)            \
  X(QGroupBox, groupBox_Runmod)                 \
  X(QCheckBox, checkBox_save_spectra)           \
  X(QTextEdit, textEditrun_info)                \
  X(QGroupBox, groupBox_presets)                \
  X(QPushButton, pushButton_disable_Preset)     \
  X(QGroupBox, groupBox_SRealTime)              \
  X(QLabel, label_45)                           \
  X(QSpinBox, spinBox_realT)                    \
  X(QGroupBox, groupBox_STotCounts)             \
  X(QLabel, label_47)                           \
  X(QDoubleSpinBox, doubleSpinBox_TotC)         \
  X(QGroupBox, groupBox_SLiveTime)              \
  X(QLabel, label_46)                           \
  X(QSpinBox, spinBox_liveT)                    \
  X(QGroupBox, groupBox_SROICounts)             \
  X(QLabel, label_49)                           \
  X(QDoubleSpinBox, doubleSpinBox_ROIC)         \
  X(QLabel, label_50)                           \
  X(QSpinBox, spinBox_ROI_LLD)                  \
  X(QLabel, label_51)                           \
  X(QSpinBox, spinBox_ROI_ULD)                  \
  X(QPushButton, pushButton_jobs)               \
  X(QWidget, tab_Output)                        \
  X(PageScrollArea, scrollArea_Output)          \
  X(QWidget, scrollContents_Output)             \
  X(QGroupBox, groupBox_Lists)                  \
  X(QGroupBox, groupBox_8)                      \
  X(QCheckBox, checkBox_T)                      \
  X(QCheckBox, checkBox_E)                      \
  X(QCheckBox, checkBox_F)                      \
  X(QGroupBox, groupBox_16)                     \
  X(QCheckBox, checkBox_keep_sat)               \
  X(QCheckBox, checkBox_keep_skim)              \
  X(QLabel, label_32)                           \
  X(QComboBox, comboBox_lists_file_format)      \
  X(QComboBox, comboBox_ListMode)               \
  X(QGroupBox, groupBox_17)                     \
  X(QLabel, label_65)                           \
  X(QLineEdit, lineEdit_ListOutDir)             \
  X(QPushButton, pushButton_BrowseList)         \
  X(QLabel, label_2)                            \
  X(QComboBox, comboBox_filenames)              \
  X(QLabel, label_33)                           \
  X(QComboBox, comboBox_lists_file_size)        \
  X(QSpinBox, spinBox_lists_file_size)          \
  X(QGroupBox, groupBox_spe_output)             \
  X(QPushButton, pushButton_savespe)            \
  X(QLabel, label_52)                           \
  X(QLineEdit, lineEdit_sample_id)              \
  X(QPushButton, pushButton_sample_id)          \
  X(QWidget, tab_MCS)                           \
  X(PageScrollArea, scrollArea_MCS)             \
  X(QWidget, scrollContents_MCS)                \
  X(QGroupBox, groupBox_MCS)                    \
  X(QLabel, label_55)                           \
  X(QComboBox, comboBox_mcs_mode)               \
  X(QLabel, label_48)                           \
  X(QComboBox, comboBox_mcs_acq_mode)           \
  X(QLabel, label_54)                           \
  X(QSpinBox, spinBox_mcs_channels)             \
  X(QGroupBox, groupBox_SW_dwell)               \
  X(QLabel, label_39)                           \
  X(QDoubleSpinBox, doubleSpinBox_dwell_time)   \
  X(QGroupBox, groupBox_HW_dwell)               \
  X(QLabel, label_56)                           \
  X(QComboBox, comboBox_MCS_HWdwell_pol)        \
  X(QGroupBox, groupBox_SW_sweep)               \
  X(QLabel, label_40)                           \
  X(QSpinBox, spinBox_NSweeps)                  \
  X(QGroupBox, groupBox_HW_sweep)               \
  X(QLabel, label_58)                           \
  X(QComboBox, comboBox_MCS_HWsweep_pol)        \
  X(QWidget, tab_CustomParams)                  \
  X(PageScrollArea, scrollArea_CustomParams)    \
  X(QWidget, scrollContents_CustomParams)       \
  X(QGroupBox, groupBox_custom_params)          \
  X(QPushButton, pushButton_new_param)          \
  X(QPushButton, pushButton_save_new_param)     \
  X(QPushButton, pushButton_edit_param)         \
  X(QPushButton, pushButton_delete_param)       \
  X(QTableWidget, tableWidget)                  \
  X(QPushButton, pushButton_export_customs)     \
  X(QPushButton, pushButton_load_customs)       \
  X(QWidget, tab_Advanced)                      \
  X(PageScrollArea, scrollArea_Advanced)        \
  X(QWidget, scrollContents_Advanced)           \
  X(QGroupBox, groupBox_advanced)               \
  X(QLabel, label_16)                           \
  X(QLineEdit, lineEdit_register)               \
  X(QGroupBox, groupBox_10)                     \
  X(QPushButton, pushButton_ReadReg)            \
  X(QLabel, label_18)                           \
  X(QLineEdit, lineEdit_value)                  \
  X(QGroupBox, groupBox_12)                     \
  X(QLabel, label_19)                           \
  X(QLineEdit, lineEdit_value_2)                \
  X(QLabel, label_20)                           \
  X(QSpinBox, spinBox_startbit)                 \
  X(QLabel, label_21)                           \
  X(QSpinBox, spinBox_stopbit)                  \
  X(QPushButton, pushButton_WriteReg)           \
  X(QLineEdit, lineEdit_status_w)               \
  X(QWidget, tab_Config_advanced)               \
  X(PageScrollArea, scrollArea_Config_advanced) \
  X(QWidget, scrollContents_Config_advanced)    \
  X(QPushButton, pushButton_edit_config)        \
  X(QPushButton, pushButton_reset)              \
  X(QLineEdit, lineEdit_warning)                \
  X(QCheckBox, checkBox_ApplyAll)

namespace docktest {

// Holds plain pointers and owns no widget: destroying a form deletes nothing in the dock, and
// destroying the dock does not reset the pointers here. A form may therefore outlive its dock as
// long as none of its pointers is used. AcquisitionTest relies on this, as its cleanup deletes the
// dock while the old form stays in u until the next bind replaces it. After a dock is rebuilt,
// call form() again before touching a widget.
struct DockForm {
// Turns X(QSpinBox, spinBox_realT) into "QSpinBox* spinBox_realT = nullptr;". The semicolon
// belongs to the macro because the entries of the list have no separator between them. The
// declared type does more than please the compiler in the tests: form() reads it back from the
// member to decide which class the widget must have. The null start value means that a DockForm
// made without form() holds null pointers rather than indeterminate ones.
#define DOCK_FORM_MEMBER(Class, name) Class* name = nullptr;
  // The members come out in list order, all in the scope of this struct together with missing. Two
  // entries with the same name, or an entry called missing, therefore stop the build as a
  // redeclaration. Taking an entry out of the list breaks the build of each test that still uses
  // that member, while renaming a widget in the dock alone shows up at run time, as a null pointer
  // and a line in missing.
  DOCK_FORM_WIDGETS(DOCK_FORM_MEMBER)
#undef DOCK_FORM_MEMBER
  // "name (Class)" of each widget not found as listed.
  QStringList missing;
};

// The dock's widgets as they are now; the pointers die with the dock.
inline std::unique_ptr<DockForm> form(QWidget* dock) {
  // The form lives on the heap so that a fixture can keep it in a member and swap it for a new
  // one, as AcquisitionTest does on each bind. The lambda below captures f by reference and is
  // used only within this function, so returning f at the end leaves no dangling use. The dock
  // must not be null, since the search is a call on it. Its widgets must exist by now:
  // AcquisitionTest calls this after fromDevice, and a widget created later is not picked up by a
  // form already made.
  auto f = std::make_unique<DockForm>();
  // One generic lambda serves all the classes in the list. Taking member as auto*& binds it to the
  // pointer field itself, so the assignment below writes into the form and not into a copy. For a
  // QSpinBox field decltype(member) is QSpinBox*&; dropping the reference and then the pointer
  // leaves W as QSpinBox. The class is thus taken from the field, and cls is only text for the
  // report, which keeps the check and the declaration in step.
  auto find = [&](auto*& member, const char* name, const char* cls) {
    using W = std::remove_pointer_t<std::remove_reference_t<decltype(member)>>;
    // Used twice, for the lookup and for the report, so both show the same spelling. The text
    // comes from the identifier in the list, which is plain ASCII, so reading it as Latin-1 loses
    // nothing.
    const QString objectName = QLatin1String(name);
    // Searches by name alone, through all levels below the dock but not the dock itself. Asking
    // for W here instead would pass over an object that has the right name but the wrong class,
    // and could settle on another one deeper down; this way the first object found under the name
    // decides. Object names should therefore be unique below the dock: with two of the same name
    // at the same depth, Qt does not say which one is returned.
    QObject* found = dock->findChild<QObject*>(objectName);
    // The cast gives null for a null pointer as well as for an object of another class, so one
    // test covers both cases. A derived class passes: a QWidget entry accepts a PageScrollArea or
    // a QGroupBox. A sibling does not: if spinBox_realT, listed as QSpinBox, became a
    // QDoubleSpinBox, the result would be null, because the two share a base class but neither
    // derives from the other. The list entry then has to change with the widget.
    member = qobject_cast<W*>(found);
    // A widget that is not found does not end the search or fail the test here; the rest are still
    // looked up, so one call reports all the mismatches, in list order. The entry reads
    // "spinBox_realT (QSpinBox)", with the class the list expects, and looks the same whether the
    // object is absent or of another class. The pointer stays null, so a caller that wants a
    // readable failure checks that missing is empty before it uses the members.
    if (!member) f->missing << QStringLiteral("%1 (%2)").arg(objectName, QLatin1String(cls));
  };
// X(QSpinBox, spinBox_realT) becomes find(f->spinBox_realT, "spinBox_realT", "QSpinBox");. The
// same token gives the member and, through #, the object name to look for, so the two cannot drift
// apart. It also means that a widget whose object name is not a valid identifier cannot be listed
// this way. The macro uses the local names f and find, so it works only inside this function and
// is undefined right after its use.
#define DOCK_FORM_FIND(Class, name) find(f->name, #name, #Class);
  // Makes one lookup for each entry, each starting again from the dock, so the order of the list
  // affects only the order of missing and not what is found. An entry for a page does not limit
  // the search for the entries after it: a widget moved to another page or group is still found
  // without any change to the list. The repeated walks make a form something to build once per
  // bound dock and keep, rather than to ask for at every access.
  DOCK_FORM_WIDGETS(DOCK_FORM_FIND)
#undef DOCK_FORM_FIND
  return f;
}

}  // namespace docktest
