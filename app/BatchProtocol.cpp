// tavorin batch: the line protocol between the batch and its workers.

#include "BatchProtocol.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Turns lists of strings into single lines of bytes and back, for the requests a batch writes and
// the results its workers answer with. Both kinds go through protocolLine and protocolFields,
// which escape and unescape each field; requestOf and resultOf then check the leading tag and the
// number of fields. A reader that finds anything amiss returns no value, not a partial one.
constexpr char requestTag[] = "make";
constexpr char resultTag[] = "made";
// The fields of a result before its files.
constexpr qsizetype resultFields = 5;

// Works on the UTF-8 bytes: no byte of a multibyte character equals a tab, line break or
// backslash, so going byte by byte cannot damage one.
QByteArray escaped(const QString& field) {
    QByteArray out;
    const QByteArray text = field.toUtf8();
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Reads left to right in one pass, so an escaped backslash is used up before the letter after it
// is looked at: the bytes \\t become a backslash and a t, not a tab.
std::optional<QString> unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == field.size()) {
            return std::nullopt;
        }
        const char e = field.at(i);
        if (e == '\\') {
            out += '\\';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else {
            return std::nullopt;
        }
    }
    return QString::fromUtf8(out);
}

} // namespace

QByteArray protocolLine(const QStringList& fields) {
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        line += escaped(fields.at(i));
    }
    return line + '\n';
}

std::optional<QStringList> protocolFields(const QByteArray& line) {
    if (line.contains('\n') || line.contains('\r')) {
        return std::nullopt;
    }
    QStringList fields;
    // The split keeps empty fields, so an empty amount or error number still holds its position.
    for (const QByteArray& field : line.split('\t')) {
        const std::optional<QString> text = unescaped(field);
        if (!text) {
            return std::nullopt;
        }
        fields << *text;
    }
    return fields;
}

QByteArray requestLine(const QStringList& command) {
    return protocolLine(QStringList{QLatin1String(requestTag)} + command);
}

std::optional<QStringList> requestOf(const QByteArray& line) {
    std::optional<QStringList> fields = protocolFields(line);
    // The size check refuses a tag with no command, so a list returned from here has a first
    // element, which madeStatement takes without looking.
    if (!fields || fields->size() < 2 || fields->front() != QLatin1String(requestTag)) {
        return std::nullopt;
    }
    fields->removeFirst();
    return fields;
}

QByteArray resultLine(const WorkerResult& result) {
    return protocolLine(QStringList{QLatin1String(resultTag), QString::number(result.pages),
                                    result.amount, result.errorNumber, result.errorText} +
                        result.files);
}

std::optional<WorkerResult> resultOf(const QByteArray& line) {
    const std::optional<QStringList> fields = protocolFields(line);
    // resultFields counts the tag too: made, 3, 12.50 and two empty error fields are five, a
    // result of three pages with no files.
    if (!fields || fields->size() < resultFields || fields->front() != QLatin1String(resultTag)) {
        return std::nullopt;
    }
    WorkerResult result;
    bool ok = false;
    result.pages = fields->at(1).toInt(&ok);
    if (!ok || result.pages < 0) {
        return std::nullopt;
    }
    result.amount = fields->at(2);
    result.errorNumber = fields->at(3);
    result.errorText = fields->at(4);
    result.files = fields->mid(resultFields);
    return result;
}

WorkerResult failureResult(const QString& oneLine, int exitCode) {
    static const QRegularExpression numbered(u"error (-?[0-9]+): (.*)$"_s);
    WorkerResult result;
    const QRegularExpressionMatch m = numbered.match(oneLine);
    if (m.hasMatch()) {
        result.errorNumber = m.captured(1);
        result.errorText = m.captured(2);
        return result;
    }
    // An exit code of 0 still gives the error number "0", so a worker that ended without an answer
    // does not pass for a statement that was made.
    result.errorNumber = QString::number(exitCode);
    result.errorText =
        oneLine.isEmpty() ? u"the worker ended with exit code %1"_s.arg(exitCode) : oneLine;
    return result;
}

} // namespace tavorin
