#pragma once

// The admissions a batch makes: its list, as a file names them or the admission search
// finds them, once each.

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavorin {

class CommandLine;

struct Admission {
    QString hospitalNumber;
    QString admission;
    QString patient;
    QString email; // the admissions file's third column, where it has one
};

// An admission as the list names it: with the hospital number that the statement checks
// it against, whatever its case (the component reads both numbers in capitals).
QString listedKey(const QString& admission, const QString& hospitalNumber);

// The admissions list as it is when the batch begins: its content is read once, so the
// list made and the list recorded for --resume are one and the same.
QByteArray readAdmissionsFile(const QString& path);

// The file name of an admission's report: its number with whatever a file name cannot
// hold (a slash, a blank) made "_".
QString fileStem(const QString& admission);

// The admissions the batch names: those of the search, or the file's with the patients'
// names the search knows.
QList<Admission> listedAdmissions(const CommandLine& line, bool bySearch,
                                  const QByteArray& listContent);

// One statement per admission and hospital number, and one file name per admission.
QList<Admission> onceEach(const QList<Admission>& list, const QString& outDir);

} // namespace tavorin
