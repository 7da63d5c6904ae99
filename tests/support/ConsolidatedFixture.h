/*
 * Opens the form's template and fills its parameters in two layers, first a default for each and
 * then the sample values by position, and does the same for the slip inside it.
 */
#pragma once

#include "reportengine/Report.h"

#include <QString>
#include <QVariant>
#include <memory>

// The consolidated form of one admission, filled as its request fills it: the patient, a
// room period, charges and a balance due; the folder of the templates is given.
inline std::shared_ptr<tavorin::Report> filledConsolidatedForm(const QString& templates) {
    auto report =
        tavorin::Report::open(templates + QStringLiteral("/CorvaneSOAWithBackbone_New.rpt"));
    // Each parameter gets a value of a fitting kind, 0.0 for a number and an empty text for the
    // others, so those not named below are set too. This has to run first, or it would wipe the
    // sample values.
    for (int i = 0; i < report->parameterCount(); ++i) {
        const auto type = report->parameterField(i).type;
        report->setParameterValue(i, type == tavorin::ParameterFieldDefinition::Type::Number
                                         ? QVariant(0.0)
                                         : QVariant(QString()));
    }
    // The numbers are positions counted from 0 in the template's parameter list, so a template
    // with its parameters reordered needs new numbers here.
    report->setParameterValue(1, QStringLiteral("DELA CRUZ, JUAN S."));
    report->setParameterValue(2, QStringLiteral("0012345 / A0012345"));
    report->setParameterValue(3, QStringLiteral("12 MABINI ST., QUEZON CITY"));
    report->setParameterValue(9, QStringLiteral("12/01/2026 (08:30:00)"));
    report->setParameterValue(10, QStringLiteral("12/04/2026 (12:00:00)"));
    report->setParameterValue(12, QStringLiteral("301"));
    report->setParameterValue(13, 1500.0);
    report->setParameterValue(14, 3.46);
    report->setParameterValue(17, QStringLiteral("12/01/2026"));
    report->setParameterValue(21, QStringLiteral("PRIVATE 301"));
    report->setParameterValue(33, 4500.0);
    report->setParameterValue(34, 1200.5);
    report->setParameterValue(54, 3000.0);
    // Held by reference, so the values go into the subreport that openSubreport hands out and not
    // into a copy.
    auto& slip = report->openSubreport(QStringLiteral("CorvaneSOAWithBackbone_WithSubReport.rpt"));
    for (int i = 0; i < slip.parameterCount(); ++i) {
        const auto type = slip.parameterField(i).type;
        slip.setParameterValue(i, type == tavorin::ParameterFieldDefinition::Type::Number
                                      ? QVariant(0.0)
                                      : QVariant(QString()));
    }
    // The slip counts its own parameters: the patient's name is number 0 here but number 1 in the
    // main form.
    slip.setParameterValue(0, QStringLiteral("DELA CRUZ, JUAN S."));
    return report;
}
