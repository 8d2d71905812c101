#pragma once
// What the search threads and the main window share: the result record and the batch record.
// SearchResultList (UnitGlobalVars.h) owns every record; the message numbers they travel with are
// in platform/UserMessages.h.
#include "platform/TThreadList.h"

#include <QByteArray>
#include <QString>

// One found resource. Fields a producer does not set stay empty or 0.
class TSearchObj {
public:
    QString KeyWords;
    QString Caption;
    QString SearchUrl;
    QString Referer;
    QString Size;
    QString eMuleAddr;
    qint32 SourceIndex = 0;
    qint32 SourcePage = 0;
};

using TSearchObjList = TThreadList<TSearchObj*>;

// Passed by pointer in lParam of UM_THREADOVER (a pass's Batch: the receiving window frees it and
// the batch list in ResultObjects, never the records themselves) and of UM_GETSINGLEDETAIL (the
// link fetcher's own, valid for the length of the send).
struct TThreadMessageData {
    QByteArray ResultData;
    TSearchObj* ResultObject = nullptr;
    TSearchObjList* ResultObjects = nullptr;
};

// The kind of a resource, decided by a tile from its name's extension.
enum class TRFileType { RFTDefault, RFTVideo, RFTMusic, RFTOther };
