#pragma once
// The width a grid draws a cell's text in, as Qt's item views lay it out: the column
// less its grid line, less the style's text margin on both sides. A wider text is
// drawn cut with "…".

#include <QStyle>
#include <QTableView>

inline int drawnroom(const QTableView *g, int col)
{
    const int line = g->showGrid() ? 1 : 0;
    const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
    return g->columnWidth(col) - line - 2 * margin;
}
