#pragma once
// What a tile's status line says while the window fetches its link, or of a link that cannot be
// handed over. The window also reads the first one back to find the tiles still waiting.
#include <QString>

inline const QString kTileFetchingLink = QStringLiteral("正在获取下载地址...");
inline const QString kTileLinkFailed = QStringLiteral("获取失败");
inline const QString kTileLinkFetched = QStringLiteral("获取完成");
inline const QString kTileLinkUnfit = QStringLiteral("链接无效，无法下载");
