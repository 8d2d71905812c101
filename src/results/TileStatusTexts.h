#pragma once
// What a tile's status line says while the window fetches its link, of a link that cannot be
// handed over, of one that was, and of a tile that repeats an earlier result. The window also
// reads the first one back to find the tiles still waiting.
#include <QString>

inline const QString kTileFetchingLink = QStringLiteral("正在获取下载地址...");
inline const QString kTileLinkFailed = QStringLiteral("获取失败");
inline const QString kTileLinkFetched = QStringLiteral("获取完成");
inline const QString kTileLinkUnfit = QStringLiteral("链接无效，无法下载");
inline const QString kTileHandedOver = QStringLiteral("已交给迅雷");
inline const QString kTileDuplicate = QStringLiteral("重复");
