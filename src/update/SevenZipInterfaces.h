#pragma once
// The binary interface of 7-Zip's shared library (7z.so), declared from its documented layout:
// COM-style objects whose first member is a table of virtual methods, IUnknown without a virtual
// destructor, HRESULT results, GUID identifiers, PROPVARIANT values and BSTR strings. Only the
// interfaces and methods the update uses are declared; method order is the slot order.
#include <cstdint>

namespace sz {

using HRESULT = int32_t;
using PROPID = uint32_t;
using BSTR = wchar_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// 7-Zip's interface identifiers: {23170F69-40C1-278A-0000-00gg00ss0000}.
constexpr GUID SevenZipIid(uint8_t group, uint8_t sub)
{
    return GUID{0x23170F69u, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}

constexpr GUID IID_IUnknown{0x00000000u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID IID_IProgress = SevenZipIid(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = SevenZipIid(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = SevenZipIid(0x03, 0x02);
constexpr GUID IID_IInStream = SevenZipIid(0x03, 0x03);
constexpr GUID IID_ICryptoGetTextPassword = SevenZipIid(0x05, 0x10);
constexpr GUID IID_ISetProperties = SevenZipIid(0x06, 0x03);
constexpr GUID IID_IArchiveOpenCallback = SevenZipIid(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = SevenZipIid(0x06, 0x20);
constexpr GUID IID_IInArchive = SevenZipIid(0x06, 0x60);

// The class of the 7z format's handler.
constexpr GUID CLSID_Format7z{0x23170F69u, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// PROPVARIANT: 16 bytes, type tag first, value at offset 8.
enum VarType : uint16_t { VT_EMPTY = 0, VT_BSTR = 8, VT_BOOL = 11, VT_UI4 = 19, VT_UI8 = 21 };

struct PROPVARIANT {
    uint16_t vt = VT_EMPTY;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint16_t reserved3 = 0;
    union {
        int16_t boolVal; // -1 true, 0 false
        uint32_t ulVal;
        uint64_t uhVal;
        BSTR bstrVal;
    };
    PROPVARIANT() : uhVal(0) { }
};
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT must be 16 bytes");

// Item and archive property ids.
constexpr PROPID kpidPath = 3;
constexpr PROPID kpidIsDir = 6;
constexpr PROPID kpidSize = 7;
constexpr PROPID kpidAttrib = 9;
constexpr PROPID kpidPhySize = 44;
constexpr PROPID kpidErrorFlags = 71;

// Extraction modes and results.
constexpr int32_t kAskExtract = 0;
constexpr int32_t kResultOK = 0;

// The interfaces. The destructor is protected and not virtual: the library's objects are freed
// by Release, never by delete, and the table has no destructor slots.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown {
    virtual HRESULT Read(void* data, uint32_t size, uint32_t* processed) = 0;

protected:
    ~ISequentialInStream() = default;
};

struct IInStream : ISequentialInStream {
    virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) = 0;

protected:
    ~IInStream() = default;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT Write(const void* data, uint32_t size, uint32_t* processed) = 0;

protected:
    ~ISequentialOutStream() = default;
};

struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) = 0;
    virtual HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) = 0;

protected:
    ~IArchiveOpenCallback() = default;
};

struct IProgress : IUnknown {
    virtual HRESULT SetTotal(uint64_t total) = 0;
    virtual HRESULT SetCompleted(const uint64_t* completed) = 0;

protected:
    ~IProgress() = default;
};

struct IArchiveExtractCallback : IProgress {
    virtual HRESULT GetStream(uint32_t index, ISequentialOutStream** out, int32_t askMode) = 0;
    virtual HRESULT PrepareOperation(int32_t askMode) = 0;
    virtual HRESULT SetOperationResult(int32_t result) = 0;

protected:
    ~IArchiveExtractCallback() = default;
};

struct ICryptoGetTextPassword : IUnknown {
    virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;

protected:
    ~ICryptoGetTextPassword() = default;
};

struct ISetProperties : IUnknown {
    virtual HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values, uint32_t count) = 0;

protected:
    ~ISetProperties() = default;
};

struct IInArchive : IUnknown {
    virtual HRESULT Open(IInStream* stream, const uint64_t* maxCheckStartPosition, IArchiveOpenCallback* callback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(uint32_t* count) = 0;
    virtual HRESULT GetProperty(uint32_t index, PROPID propId, PROPVARIANT* value) = 0;
    virtual HRESULT Extract(const uint32_t* indices, uint32_t count, int32_t testMode,
                            IArchiveExtractCallback* callback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propId, PROPVARIANT* value) = 0;

protected:
    ~IInArchive() = default;
};

// The library's exports.
using CreateObjectFn = HRESULT (*)(const GUID* clsid, const GUID* iid, void** out);
using GetModulePropFn = HRESULT (*)(PROPID propId, PROPVARIANT* value);
using SysAllocStringFn = BSTR (*)(const wchar_t* text);
using SysFreeStringFn = void (*)(BSTR text);
using VariantClearFn = HRESULT (*)(PROPVARIANT* value);

} // namespace sz
