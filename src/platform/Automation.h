#pragma once
// Late-bound automation: objects are created by class name (a ProgID such as
// "ThunderAgent.Agent.1") from a registry of factories, and called by method name with variant
// arguments. Class and method names match without regard to ASCII letter case.
//
// Built in: "ThunderAgent.Agent.1", the desktop's ed2k download manager (see Ed2kAgent.h). Tests
// register a class of their own under the same name.
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// The variant types that calls carry.
enum class TVarType { Empty, I1, I4, BStr };

// One argument. A text passed by reference refers to the caller's variable, which must outlive
// the call.
class TVariant {
public:
    TVariant() = default;
    static TVariant I1(qint8 value);
    static TVariant I4(qint32 value);
    static TVariant BStr(const QString& value);
    static TVariant BStrRef(QString* value);

    TVarType Type() const { return type_; }
    bool ByRef() const { return ref_ != nullptr; }
    qint32 Int() const { return int_; }
    // The text, read through the reference for a by-reference argument.
    QString Text() const { return ref_ ? *ref_ : text_; }

private:
    TVarType type_ = TVarType::Empty;
    qint32 int_ = 0;
    QString text_;
    QString* ref_ = nullptr;
};

// Raised by creation and by calls that fail: the "ordinary" error of the automation layer.
class EOleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TAutomationObject {
public:
    virtual ~TAutomationObject() = default;
    // Calls the method named method with args in order; raises EOleError for an unknown name, a
    // wrong argument or a failure of the method.
    virtual TVariant Invoke(const QString& method, const std::vector<TVariant>& args) = 0;
};

using TAutomationFactory = std::function<std::unique_ptr<TAutomationObject>()>;

// Registers (or replaces) the factory of a class; an empty factory removes the class.
void RegisterAutomationClass(const QString& progId, TAutomationFactory factory);
// The factory registered for a class, or an empty one.
TAutomationFactory AutomationClassFactory(const QString& progId);

// Creates an object of the class; raises EOleError when the class is unknown or its factory fails.
std::unique_ptr<TAutomationObject> CreateOleObject(const QString& progId);
