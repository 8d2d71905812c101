#pragma once
// Reading one result page of the resource site.
#include "settings/UnitTypeDefs.h"

#include <QString>

// Parses pageHtml and makes one TSearchObj per cell of every result table; each record is added
// to SearchResultList, then to a new batch list, which is returned (the caller owns the list,
// SearchResultList owns the records). A page of more than kMaxResultPageRecords cells gives
// the first ones and a log line: a page of the site holds ten.
TSearchObjList* ReadResultPage(const QString& pageHtml, const QString& pageUrl, const QString& keyWords);

// The size phrase of a result cell: from position (counted from 1) to the first "</table>" after
// it (ignoring case), the first match of the size pattern, else that part, cut after
// kMaxRawSizeText characters (never inside a surrogate pair). Costs time in proportion to html;
// ReadResultPage reads every cell of a page in one pass.
QString ExtractSizeText(int position, const QString& html);

constexpr qsizetype kMaxRawSizeText = 256;
constexpr int kMaxResultPageRecords = 2000;
