// Log books for the viewer's tests and benchmark, in the writer's layout.
#pragma once

#include <QDate>
#include <QString>

namespace logbooktest {

// n entries over consecutive days from first (ten a day, 08:00:00 on in
// steps of 47 minutes), users 1 to 5 ("user1".. "user5") in turn and
// seven actions in turn (2000, 16, 4, 11, 21, 1000, 0), then one entry more appended by the
// program's own writer (user 9 "writer", action 16, the day after the last). The file name is
// "/data/run<i>.gxml".
void writeLogBook(const QString& path, int n, QDate first);

}  // namespace logbooktest
