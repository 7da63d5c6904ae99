#pragma once

#include <array>

namespace tavorin {

// What a run setting's value is, and so which values it takes.
enum class RunSettingKind {
    Flag,            // "1" or "0" (true or false, yes or no)
    Text,            // any text
    Count,           // a whole number
    StatementNumber, // a statement number of the archive, 0 for none
    PrintMode,       // "pdf" or "text", or empty for the PrintMode setting
    JobList,         // read: the printed jobs; set: only "" to clear them
    ReadOnly,        // read only: what the component reports
};

struct RunSetting {
    const char* name;
    RunSettingKind kind;
    // What a newly loaded component reads; null for one it computes each time it is read.
    const char* defaultValue;
};

// The host's run settings, the ones no public class carries (prjTavorin.h says what each
// does). The host library checks a value against its kind, the module keeps it, the
// program names them; one list, so none of them can know a setting the others do not.
namespace runsetting {
inline constexpr RunSetting Unattended{"Unattended", RunSettingKind::Flag, "0"};
inline constexpr RunSetting CheckAdmission{"CheckAdmission", RunSettingKind::Flag, "0"};
inline constexpr RunSetting PdfPath{"PdfPath", RunSettingKind::Text, ""};
inline constexpr RunSetting TextPath{"TextPath", RunSettingKind::Text, ""};
inline constexpr RunSetting PdfDestination{"PdfDestination", RunSettingKind::Text, ""};
inline constexpr RunSetting TextDestination{"TextDestination", RunSettingKind::Text, ""};
inline constexpr RunSetting ReportsWritten{"ReportsWritten", RunSettingKind::Count, "0"};
inline constexpr RunSetting Printer{"Printer", RunSettingKind::Text, ""};
inline constexpr RunSetting PrintMode{"PrintMode", RunSettingKind::PrintMode, ""};
inline constexpr RunSetting PrintShown{"PrintShown", RunSettingKind::Flag, "0"};
inline constexpr RunSetting PrintedJobs{"PrintedJobs", RunSettingKind::JobList, ""};
inline constexpr RunSetting Reprint{"Reprint", RunSettingKind::StatementNumber, "0"};
inline constexpr RunSetting ConsolidatedArrays{"ConsolidatedArrays", RunSettingKind::ReadOnly, ""};
inline constexpr RunSetting LastConnectionError{"LastConnectionError", RunSettingKind::ReadOnly,
                                                ""};
inline constexpr RunSetting LastStatementError{"LastStatementError", RunSettingKind::ReadOnly, ""};
inline constexpr RunSetting AmountToPay{"AmountToPay", RunSettingKind::ReadOnly, ""};
inline constexpr RunSetting TypeLibrary{"TypeLibrary", RunSettingKind::ReadOnly, nullptr};
} // namespace runsetting

inline constexpr std::array<RunSetting, 17> runSettings{runsetting::Unattended,
                                                        runsetting::CheckAdmission,
                                                        runsetting::PdfPath,
                                                        runsetting::TextPath,
                                                        runsetting::PdfDestination,
                                                        runsetting::TextDestination,
                                                        runsetting::ReportsWritten,
                                                        runsetting::Printer,
                                                        runsetting::PrintMode,
                                                        runsetting::PrintShown,
                                                        runsetting::PrintedJobs,
                                                        runsetting::Reprint,
                                                        runsetting::ConsolidatedArrays,
                                                        runsetting::LastConnectionError,
                                                        runsetting::LastStatementError,
                                                        runsetting::AmountToPay,
                                                        runsetting::TypeLibrary};

} // namespace tavorin
