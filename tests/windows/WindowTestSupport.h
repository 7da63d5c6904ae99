#pragma once

#include "support/LineStoreFixture.h"

#include "context/StatementContext.h"
#include "reportengine/Document.h"
#include "reportengine/PageRenderer.h"
#include "values/ProcessHooks.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What the windows need around them: the component's logon to a real line store, the
// run settings back to an attended run, and a print counter in place of the printer.
struct WindowTestEnvironment {
    LineStoreFixture store;
    QTemporaryDir out;
    // What the windows remember of the clerk's choices goes to a folder of the test's own.
    QTemporaryDir config;
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    struct Job {
        QString name;
        int pages;
        QStringList lines;
    };
    QVector<Job> jobs;

    WindowTestEnvironment() {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        tavorin::StatementContext& c = tavorin::context();
        c.CurrentReport.reset();
        c.LogonServer = store.folder();
        c.LogonDatabase = QStringLiteral("PatientData");
        c.LogonPassword = QString();
        c.UserId = QStringLiteral("CLERK");
        c.run = tavorin::RunSettings{};
        tavorin::hooks::printJob().install(
            [this](const tavorin::Document& document, const QString& name) {
                jobs.push_back(Job{name, static_cast<int>(document.pages.size()), document.lines});
            });
    }
    ~WindowTestEnvironment() {
        qputenv("XDG_CONFIG_HOME", configHome);
        tavorin::hooks::printJob().install({});
        tavorin::context().CurrentReport.reset();
        tavorin::context().run = tavorin::RunSettings{};
    }

    static QString textTemplate(int n) {
        return QStringLiteral(TAVORIN_TEMPLATES_DIR "/textonlyprototype%1.rpt").arg(n);
    }

    // Screenshots land in the build folder for a person to look at.
    static QString screenshotPath(const QString& name) {
        QString dir = qEnvironmentVariable("TAVORIN_BUILD_DIR");
        if (dir.isEmpty()) {
            dir = QStringLiteral(TAVORIN_BUILD_TREE);
        }
        QDir(dir).mkpath(QStringLiteral("screenshots"));
        return QDir(dir).filePath(QStringLiteral("screenshots/") + name);
    }
};
