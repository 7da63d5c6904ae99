#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

// A public class in miniature: one property of every kind a member can have, and
// methods that show what the call machinery does with arguments and errors.
class DispatchTestObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("TypeLibraryOrder", "Text,Twice,Flag,Small,Whole,Amount,Fail")
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(bool Flag READ Flag WRITE setFlag)
    Q_PROPERTY(qint16 Small READ Small WRITE setSmall)
    Q_PROPERTY(int Whole READ Whole WRITE setWhole)
    Q_PROPERTY(double Amount READ Amount WRITE setAmount)

public:
    QString Text() const { return m_text; }
    void setText(const QString& v) { m_text = v; }
    bool Flag() const { return m_flag; }
    void setFlag(bool v) { m_flag = v; }
    qint16 Small() const { return m_small; }
    void setSmall(qint16 v) { m_small = v; }
    int Whole() const { return m_whole; }
    void setWhole(int v) { m_whole = v; }
    double Amount() const { return m_amount; }
    void setAmount(double v) { m_amount = v; }

    Q_INVOKABLE QString Twice(const QString& text, qint16 times) const {
        QString out;
        for (int i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    }
    Q_INVOKABLE void Fail() { throw std::runtime_error("the member failed"); }

private:
    QString m_text;
    bool m_flag = false;
    qint16 m_small = 0;
    int m_whole = 0;
    double m_amount = 0.0;
};
