// A list of file paths shows each path whole or, when the list is too
// narrow, with the middle of its folder left out ("/data/su…/2024/run
// 12.gxml"): the start says where, the end which file. The list never
// scrolls sideways to show a path cut at its end, and a row's tool tip is
// its whole path.
#pragma once

#include <QString>

class QAbstractItemView;
class QFontMetrics;

void showPathsElidedInMiddle(QAbstractItemView* view);
// The path as it fits width pixels: whole; else the file name whole behind
// the folder's start and end; else the end of the file name.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);
