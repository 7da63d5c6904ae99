#pragma once

namespace tavorin {

// What the build needs of a progress indicator. The statement window adapts its
// QProgressBar, the command line a terminal bar, tests a recorder.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setMinimum(int value) = 0;
    virtual void setMaximum(int value) = 0;
    virtual void setValue(int value) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual int minimum() const = 0;
    virtual int maximum() const = 0;
    virtual int value() const = 0;
    virtual bool isVisible() const = 0;
};

// A progress indicator that only keeps its values (the build's default).
class NullProgress : public Progress {
public:
    void setMinimum(int v) override { m_min = v; }
    void setMaximum(int v) override { m_max = v; }
    void setValue(int v) override { m_value = v; }
    void setVisible(bool v) override { m_visible = v; }
    int minimum() const override { return m_min; }
    int maximum() const override { return m_max; }
    int value() const override { return m_value; }
    bool isVisible() const override { return m_visible; }

private:
    int m_min = 0, m_max = 100, m_value = 0;
    bool m_visible = false;
};

} // namespace tavorin
