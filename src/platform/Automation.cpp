/*
 * Makes the variants that calls carry and keeps a process-wide map from lower-case class name to
 * factory. Creating an object copies the factory out under the lock and runs it after the lock is
 * released. The map receives the built-in class on first access, whichever function comes first.
 */
#include "platform/Automation.h"

#include "platform/Ed2kAgent.h"

#include <map>
#include <mutex>

TVariant TVariant::I1(qint8 value)
{
    TVariant v;
    v.type_ = TVarType::I1;
    v.int_ = value;
    return v;
}

TVariant TVariant::I4(qint32 value)
{
    TVariant v;
    v.type_ = TVarType::I4;
    v.int_ = value;
    return v;
}

TVariant TVariant::BStr(const QString& value)
{
    TVariant v;
    v.type_ = TVarType::BStr;
    v.text_ = value;
    return v;
}

TVariant TVariant::BStrRef(QString* value)
{
    TVariant v;
    // The type is the same as for a text held by value; only a non-null ref_ tells the two apart.
    v.type_ = TVarType::BStr;
    v.ref_ = value;
    return v;
}

namespace {

struct Registry {
    std::mutex lock;
    std::map<QString, TAutomationFactory> classes; // keyed by the lower-case name
};

Registry& TheRegistry()
{
    // The built-in classes are entered here rather than by static registrars, which the linker
    // would drop from a static library.
    static Registry* registry = [] {
        auto* r = new Registry;
        r->classes[QString::fromLatin1(kEd2kAgentProgId).toLower()] = [] { return CreateEd2kAgent(); };
        return r;
    }();
    return *registry;
}

} // namespace

void RegisterAutomationClass(const QString& progId, TAutomationFactory factory)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (factory)
        r.classes[progId.toLower()] = std::move(factory);
    else
        r.classes.erase(progId.toLower());
}

TAutomationFactory AutomationClassFactory(const QString& progId)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.classes.find(progId.toLower());
    // Returned by value, so the factory runs outside this non-recursive lock and may itself use
    // the registry without deadlock.
    return it == r.classes.end() ? TAutomationFactory() : it->second;
}

std::unique_ptr<TAutomationObject> CreateOleObject(const QString& progId)
{
    const TAutomationFactory factory = AutomationClassFactory(progId);
    if (!factory)
        throw EOleError("Invalid class string: " + progId.toStdString());
    // An exception from the factory passes through unchanged; only a null result is turned into an
    // error here.
    std::unique_ptr<TAutomationObject> object = factory();
    if (!object)
        throw EOleError("Cannot create an object of class " + progId.toStdString());
    return object;
}
