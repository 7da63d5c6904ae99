#pragma once

#include "textstatement/Progress.h"

#include <QList>

namespace tavorin::testing {

// Keeps every value the build gives the progress indicator.
class RecordingProgress : public NullProgress {
public:
    void setValue(int v) override {
        NullProgress::setValue(v);
        values.append(v);
    }
    void setVisible(bool v) override {
        NullProgress::setVisible(v);
        visibility.append(v);
    }
    QList<int> values;
    QList<bool> visibility;
};

} // namespace tavorin::testing
