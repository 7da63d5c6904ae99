/*
 * Finds text in the laid-out report and steps through the matches. A search scans the pages in
 * order into m_matches and picks a current one, whose index is m_match (from 0, or -1 for none).
 * Every search and step ends in showMatch(), which hands the matches to the page widget, updates
 * the status label and scrolls the current match into view. m_findText holds the text last
 * searched for, and stepping compares it with the field to tell whether the matches are still
 * current.
 */
#include "reportengine/ReportViewer.h"

#include "reportengine/PageRenderer.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewerParts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavorin {

using viewer::pages;
using viewer::toolButton;

void ReportViewer::buildFindBar() {
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(u"findBar"_s);
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(6, 3, 6, 3);
    auto* findLabel = new QLabel(tr("&Find:"), m_findBar);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setObjectName(u"findText"_s);
    m_findField->setPlaceholderText(tr("a charge, a date, an amount"));
    m_findField->setToolTip(tr("Text to find; Enter or F3 finds the next, Shift+Enter or "
                               "Shift+F3 the previous, Escape closes the find bar"));
    m_findField->setClearButtonEnabled(true);
    findLabel->setBuddy(m_findField);
    auto* findPrevious =
        toolButton(m_findBar, tr("Previous"), tr("Previous match (Shift+F3, Shift+Enter)"));
    auto* findNext = toolButton(m_findBar, tr("Next"), tr("Next match (F3, Enter)"));
    m_findStatus = new QLabel(m_findBar);
    m_findStatus->setObjectName(u"findStatus"_s);
    auto* findClose = toolButton(m_findBar, tr("Close"), tr("Close the find bar (Escape)"));
    findLayout->addWidget(findLabel);
    // The field keeps room for a charge's name even in the smallest window.
    m_findField->setMinimumWidth(m_findField->fontMetrics().horizontalAdvance(QLatin1Char('M')) *
                                 12);
    findLayout->addWidget(m_findField, 1);
    findLayout->addWidget(findPrevious);
    findLayout->addWidget(findNext);
    findLayout->addWidget(m_findStatus);
    findLayout->addStretch();
    findLayout->addWidget(findClose);
    // The filter lets the viewer see the field's keys before the field does, which Enter and
    // Escape need.
    m_findField->installEventFilter(this);
    m_findBar->hide();
    // textEdited comes only from the user's editing, not from setText, so find() can fill the
    // field without starting a second search.
    connect(m_findField, &QLineEdit::textEdited, this, &ReportViewer::find);
    connect(findNext, &QToolButton::clicked, this, &ReportViewer::findNext);
    connect(findPrevious, &QToolButton::clicked, this, &ReportViewer::findPrevious);
    connect(findClose, &QToolButton::clicked, this, &ReportViewer::closeFindBar);
}

bool ReportViewer::isFindBarShown() const {
    // isHidden() tells only whether the bar itself was hidden, so it counts as shown even while
    // the window around it is not on screen yet.
    return !m_findBar->isHidden();
}

void ReportViewer::openFindBar() {
    m_findBar->show();
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    // Closing the bar drops the matches but leaves the text in the field, so reopening searches
    // for it again.
    if (m_matches.isEmpty() && !m_findField->text().isEmpty()) {
        find(m_findField->text());
    }
}

void ReportViewer::closeFindBar() {
    m_findBar->hide();
    m_matches.clear();
    m_match = -1;
    m_findText.clear();
    pages(m_view)->setMatches(&m_matches, m_match);
    updateFindStatus();
    m_scroll->setFocus();
}

void ReportViewer::find(const QString& text) {
    // Typing arrives here with the field already up to date; setting the text again would move the
    // cursor to its end.
    if (m_findField->text() != text) {
        m_findField->setText(text);
    }
    m_findText = text;
    m_matches.clear();
    m_match = -1;
    // An empty text must not reach the scan: it matches everywhere with length 0, so the inner
    // loop would never advance.
    if (!text.isEmpty() && pageCount() > 0) {
        const Document& document = m_report->layout();
        const TextGeometry geometry(document);
        for (int p = 0; p < document.pages.size(); ++p) {
            const QVector<PageItem>& items = document.pages[p].items;
            for (int i = 0; i < items.size(); ++i) {
                const PageItem& item = items[i];
                if (item.kind != PageItem::Kind::Line && item.kind != PageItem::Kind::Text) {
                    continue;
                }
                // Each search resumes after the whole match, so matches do not overlap: "aa" in
                // "aaaa" is found at 0 and 2, not at 1.
                for (qsizetype at = item.text.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
                     at = item.text.indexOf(text, at + text.size(), Qt::CaseInsensitive)) {
                    const int start = static_cast<int>(at);
                    const int length = static_cast<int>(text.size());
                    m_matches.push_back(
                        Match{p, i, start, length, geometry.bounds(item, start, length)});
                }
            }
        }
        // The search starts where the clerk is reading, not on the first page.
        const auto here = std::find_if(m_matches.cbegin(), m_matches.cend(),
                                       [this](const Match& m) { return m.page >= m_page; });
        // Matches on pages 0, 0 and 4 with page 2 in view start at index 2; with page 5 in view
        // none follows, so the search wraps to index 0.
        if (!m_matches.isEmpty()) {
            m_match = here == m_matches.cend() ? 0 : static_cast<int>(here - m_matches.cbegin());
        }
    }
    showMatch();
}

void ReportViewer::findNext() {
    stepMatch(1);
}

void ReportViewer::findPrevious() {
    stepMatch(-1);
}

// A closed bar, or a text changed since the last search, first searches afresh from the
// page in view; then each step goes to the next or previous match, round the report.
void ReportViewer::stepMatch(int direction) {
    if (!isFindBarShown() || m_findText != m_findField->text()) {
        openFindBar();
        if (m_findText != m_findField->text()) {
            find(m_findField->text());
        }
        // The fresh search has already chosen and shown a match, so stepping as well would skip
        // it.
        return;
    }
    if (m_matches.isEmpty()) {
        return;
    }
    const int count = static_cast<int>(m_matches.size());
    // Adding count keeps the sum from going negative: of 5 matches, a step back from 0 gives 4 % 5
    // = 4, and a step on from 4 gives 10 % 5 = 0.
    m_match = (m_match + direction + count) % count;
    showMatch();
}

// Matches are numbered from 1 here, as the status label shows them. The rectangle is in page
// points, unscaled, and is empty for a number out of range.
QRectF ReportViewer::matchBounds(int match) const {
    return match >= 1 && match <= m_matches.size() ? m_matches[match - 1].bounds : QRectF();
}

int ReportViewer::matchPage(int match) const {
    return match >= 1 && match <= m_matches.size() ? m_matches[match - 1].page + 1 : 0;
}

void ReportViewer::showMatch() {
    auto* view = pages(m_view);
    // This comes before the early return, so that a search without matches also clears the old
    // highlights.
    view->setMatches(&m_matches, m_match);
    updateFindStatus();
    if (m_match < 0) {
        return;
    }
    const Match& match = m_matches[m_match];
    const QRectF bounds(match.bounds.topLeft() * view->pageScale(),
                        match.bounds.size() * view->pageScale());
    const QPointF centre = bounds.center() + view->pageRect(match.page).topLeft();
    {
        // While m_placing is set, onScrolled() ignores the bar, so this move does not change the
        // page number by position.
        const QScopedValueRollback placing(m_placing, true);
        m_scroll->ensureVisible(static_cast<int>(centre.x()), static_cast<int>(centre.y()),
                                static_cast<int>(bounds.width() / 2) + 40,
                                static_cast<int>(bounds.height() / 2) + 60);
    }
    // The bar is already in place; this call makes the match's page the current one, even where
    // the middle of the view lies on another page.
    scrollTo(match.page, m_scroll->verticalScrollBar()->value());
}

void ReportViewer::updateFindStatus() {
    if (m_findText.isEmpty()) {
        m_findStatus->clear();
    } else if (m_matches.isEmpty()) {
        m_findStatus->setText(tr("No matches"));
    } else {
        m_findStatus->setText(tr("%1 of %2").arg(m_match + 1).arg(m_matches.size()));
    }
}

bool ReportViewer::findFieldKey(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (key.modifiers() & Qt::ShiftModifier) {
            findPrevious();
        } else {
            findNext();
        }
        return true;
    }
    // Escape leaves the field, not the window.
    if (key.key() == Qt::Key_Escape) {
        closeFindBar();
        return true;
    }
    return false;
}

} // namespace tavorin
