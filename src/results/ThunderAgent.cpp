/*
 * Forwards each call by method name to an automation object held for this wrapper's lifetime;
 * AddTask passes one link, CommitTasks follows.
 */
#include "results/ThunderAgent.h"

#include "platform/Ed2kAgent.h"

TThunderAgent::TThunderAgent() : object_(CreateOleObject(QString::fromLatin1(kEd2kAgentProgId)))
{
}

void TThunderAgent::AddTask(QString link, LinkPassing passing)
{
    // The reference points at this call's own copy of link, which lives until Invoke returns.
    const TVariant first = passing == LinkPassing::ByReference ? TVariant::BStrRef(&link) : TVariant::BStr(link);
    object_->Invoke(QStringLiteral("AddTask"),
                    {first, TVariant::BStr(QString()), TVariant::BStr(QString()), TVariant::BStr(QString()),
                     TVariant::BStr(QString()), TVariant::I1(-1), TVariant::I4(0), TVariant::I1(-1)});
}

void TThunderAgent::CommitTasks()
{
    object_->Invoke(QStringLiteral("CommitTasks"), {});
}
