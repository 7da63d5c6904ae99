#pragma once

#include "reportengine/ReportDefinition.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace tavorin {

// Reads report templates. Every problem is a ComponentError numbered
// ComponentError::ReportEngine whose text names the file, the line and the problem.
class TemplateParser {
public:
    static std::shared_ptr<const ReportDefinition> parseFile(const QString& path);
    // fileName names the template in errors; folder resolves subreport files.
    static std::shared_ptr<const ReportDefinition>
    parse(const QByteArray& xml, const QString& fileName, const QString& folder = QString());
    // The error of a template that cannot be read or cannot be used as it stands: reading
    // it and filling it in name the problem the same way.
    [[noreturn]] static void fail(const QString& fileName, int line, const QString& problem);
};

} // namespace tavorin
