#pragma once

#include "reportengine/Document.h"

#include <QString>

class QIODevice;

namespace tavorin {

// What only Qt's GUI side can do for a report: the application object that paints, Qt's
// PDF engine and the lines writer's face, the painting of pages and the measure of a
// face. It lives in a part of the module of its own, linked with Qt's GUI library and
// loaded the first time a PDF, a print or a painted page is asked for; a run that writes
// only text (a text statement, its summary) never maps Qt's GUI library. The windows part
// links it, so a windowed process holds one copy of it.
class PaintPart {
public:
    virtual ~PaintPart() = default;
    // The application object of an unattended run once it paints (a QGuiApplication).
    virtual void createApplication(int& argc, char** argv) = 0;
    // Writes the PDF of pages fromPage to toPage (from 1; 0 for the first or the last):
    // by the lines writer where it can set the document (unless linesWriter is false),
    // otherwise by Qt's engine. `what` names the PDF in its errors.
    virtual void writePdf(const Document& document, QIODevice& device, const QString& what,
                          int fromPage, int toPage, bool linesWriter) = 0;
    // The width of one character of a monospaced family as a share of its size, measured
    // in the face Qt picks for it; 0 when the application cannot paint or the face gives
    // no width.
    virtual double advanceRatio(const QString& family) = 0;
};

// The paint part, loaded on first use from beside the module (or linked in, in a test
// program), after hooks::paintingApplication() has made the application one that
// paints. A part that cannot be loaded is a ComponentError naming the file and why.
PaintPart& paintPart();
// Whether paintPart() has loaded it in this process.
bool paintPartLoaded();
// Whether the application object is one that paints (a QGuiApplication or a
// QApplication), asked without loading Qt's GUI library.
bool hasPaintingApplication();

} // namespace tavorin

// The one symbol the part exports: it hands out its painting.
extern "C" tavorin::PaintPart* TavorinPaintPart();
