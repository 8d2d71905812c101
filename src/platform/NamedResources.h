#pragma once
// Resources embedded through Qt's resource system, found by name without regard to case.
// A resource's name is its file name without folder and extension ("TopPanelBG" for
// ":/skin/TopPanelBG.png"); the full file name matches too.
#include <QByteArray>
#include <QString>

// The resource path (":/...") of the named resource, or empty when there is none.
QString FindResourcePath(const QString& name);
// The path of the named picture for a screen of this device pixel ratio: above 1, the picture
// drawn at twice the size ("NAME@2x") where there is one, else the plain one; empty when there is
// neither.
QString FindPicturePath(const QString& name, double devicePixelRatio);
// The bytes of the named resource; false when it is missing or empty. A resource stored
// uncompressed is not copied: the bytes refer to the resource data, which must stay registered
// while they are used (the program's own resources always are).
bool LoadNamedResource(const QString& name, QByteArray& bytes);
