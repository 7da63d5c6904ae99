// The windows part of the module: everything that needs Qt's widgets. The module loads it
// the first time a window is asked for (see WindowsPart.h).

#include "windows/WindowsPart.h"

#include "windows/frmReportViewer.h"
#include "windows/frmReportViewerForSA.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

namespace tavorin {

namespace {

std::unique_ptr<frmReportViewerForSA>& statementWindow() {
    static std::unique_ptr<frmReportViewerForSA> window;
    return window;
}

// The window is kept for the life of the component, but a widget must go before the
// application object does.
void releaseWindow() {
    statementWindow().reset();
}

class Windows : public WindowsPart {
public:
    void createApplication(int& argc, char** argv) override { new QApplication(argc, argv); }

    std::optional<ComponentError> showStatementWindow(StatementWorkspace& workspace,
                                                      const StatementRequest& request,
                                                      const TextStatementBuild& build) override {
        auto& window = statementWindow();
        if (!window) {
            window = std::make_unique<frmReportViewerForSA>(workspace);
            qAddPostRoutine(&releaseWindow);
        }
        window->showStatement(request, build);
        return window->lastError();
    }

    void releaseStatementWindow() override {
        qRemovePostRoutine(&releaseWindow);
        releaseWindow();
    }

    void showReportViewer(bool showGroupTree, const QString& caption) override {
        auto window = std::make_unique<frmReportViewer>();
        window->setShowGroupTree(showGroupTree);
        window->setWindowTitle(caption);
        window->setDirectPrint(false);
        window->prepareForDisplay();
        window->exec();
    }

    void showNotification(const QString& text, const QString& title,
                          const QString& details) override {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
        // What the driver said is there for the administrator, one click away.
        box.setDetailedText(details);
        box.exec();
    }
};

} // namespace

} // namespace tavorin

extern "C" __attribute__((visibility("default"))) tavorin::WindowsPart* TavorinWindowsPart() {
    // Never destroyed: the windows it made go with the application object.
    static auto* windows = new tavorin::Windows();
    return windows;
}
