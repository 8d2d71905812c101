#pragma once
// The two readers of a search API answer that the client used before it read answers with
// simdjson, kept as peers: the answer benchmark measures them next to ReadSearchApiAnswer, the
// answer fuzzer holds the JSON reader against it, and the answer tests check that all three
// read the same.
#include "search/SearchApiAnswer.h"

#include <QString>
#include <QStringView>

// The scanner reads only the usual form of an answer (an array of flat objects) and declines
// every other one (false, out untouched); the JSON reader (nlohmann-json's SAX parser) reads
// every answer. For an answer that both read, they give the same.
bool ScanFlatSearchApiAnswer(QStringView answer, const QString& keyWords, TSearchApiAnswer& out);
TSearchApiAnswer ParseSearchApiAnswer(const QString& answer, const QString& keyWords);

// The earlier client's reader: the scanner, and the JSON reader for what the scanner declines.
TSearchApiAnswer ScanOrParseSearchApiAnswer(const QString& answer, const QString& keyWords);
