#include "update/SevenZipArchive.h"

#include "platform/WholeTransfers.h"
#include "update/SevenZipInterfaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace sz;

// ---------------------------------------------------------------------------------------------
// The library.

struct T7zLibrary {
    void* handle = nullptr;
    CreateObjectFn CreateObject = nullptr;
    SysAllocStringFn SysAllocString = nullptr;
    VariantClearFn VariantClear = nullptr;
};

namespace {

template <class Fn>
Fn Export(void* handle, const char* name)
{
    // Null when the library has no such name; LoadLibrary tests its four functions together.
    // Nothing checks the signature, so Fn must match the exported function exactly.
    return reinterpret_cast<Fn>(::dlsym(handle, name));
}

// Loads a library once per path and keeps it for the process's life: the library's objects may
// still be released by late callers, and unloading buys nothing.
const T7zLibrary& LoadLibrary(const QString& fullPath)
{
    static std::mutex lock;
    // A map's entries stay in place when others are added, so the references returned here remain
    // valid; each T7zArchive keeps one for its whole life.
    static std::map<QString, T7zLibrary> loaded;

    if (!QDir::isAbsolutePath(fullPath))
        throw E7zError(QStringLiteral("7-Zip library path is not absolute: %1").arg(fullPath));
    // A library file that has gone counts as missing even when a copy from there is loaded.
    if (!QFileInfo(fullPath).isFile())
        throw E7zError(QStringLiteral("7-Zip library not found: %1").arg(fullPath));
    // Held through loading and inserting, so two threads that ask for the same new path cannot
    // both load it.
    std::lock_guard<std::mutex> guard(lock);
    const auto found = loaded.find(fullPath);
    if (found != loaded.end())
        return found->second;

    // Local binding: the library exports thousands of generic names that must not meet ours.
    void* handle = ::dlopen(QFile::encodeName(fullPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Must be read before any other dl call, which could replace the message; it may be null,
        // hence the fallback below.
        const char* why = ::dlerror();
        throw E7zError(
            QStringLiteral("7-Zip library cannot be loaded: %1").arg(QString::fromLocal8Bit(why ? why : "")));
    }
    T7zLibrary lib;
    lib.handle = handle;
    lib.CreateObject = Export<CreateObjectFn>(handle, "CreateObject");
    lib.SysAllocString = Export<SysAllocStringFn>(handle, "SysAllocString");
    lib.VariantClear = Export<VariantClearFn>(handle, "VariantClear");
    const auto getModuleProp = Export<GetModulePropFn>(handle, "GetModuleProp");
    // Nothing has been stored in the map yet, so a file that fails here or in the layout check is
    // tried afresh on the next call.
    if (!lib.CreateObject || !lib.SysAllocString || !lib.VariantClear || !getModuleProp) {
        ::dlclose(handle);
        throw E7zError(QStringLiteral("not a 7-Zip library: %1").arg(fullPath));
    }
    // Module property 0 tells whether the library's IUnknown has a virtual destructor; the
    // declarations here have none, so any other layout would call the wrong methods.
    PROPVARIANT layout;
    const HRESULT hr = getModuleProp(0, &layout);
    const bool plainLayout = hr == S_OK && layout.vt == VT_UI4 && layout.ulVal == 0;
    // Has to come before the dlclose below, since VariantClear is itself code inside the library.
    lib.VariantClear(&layout);
    if (!plainLayout) {
        ::dlclose(handle);
        throw E7zError(QStringLiteral("7-Zip library with an unsupported interface layout: %1").arg(fullPath));
    }
    return loaded.emplace(fullPath, lib).first->second;
}

// Text in the library's strings: wchar_t elements holding UTF-16 code units.
std::wstring ToLibraryText(const QString& text)
{
    // A character beyond U+FFFF is two QChars and so becomes two elements, even where wchar_t
    // could hold it in one.
    std::wstring out;
    out.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text)
        out.push_back(static_cast<wchar_t>(c.unicode()));
    return out;
}

QString FromLibraryText(const wchar_t* text)
{
    QString out;
    if (!text)
        return out;
    for (const wchar_t* p = text; *p; ++p) {
        // Accepts both forms of a character beyond U+FFFF: the surrogates 0xD83D and 0xDE00 are
        // copied one by one and form a pair in the result, while a single element 0x1F600 is
        // expanded into that same pair.
        const auto unit = static_cast<char32_t>(*p);
        if (unit <= 0xFFFF)
            out.append(QChar(static_cast<char16_t>(unit)));
        else
            out.append(QString::fromUcs4(&unit, 1));
    }
    return out;
}

// Frees a property value with the library's own function on every way out.
class TPropValue {
public:
    explicit TPropValue(const T7zLibrary& lib) : lib_(lib) { }
    ~TPropValue() { lib_.VariantClear(&value); }
    TPropValue(const TPropValue&) = delete;
    TPropValue& operator=(const TPropValue&) = delete;
    PROPVARIANT value;

private:
    const T7zLibrary& lib_;
};

// The reference counting of the objects handed to the library. Each is created with one
// reference, held by its creator; the last Release deletes it.
template <class Object, class... Interfaces>
class TLibraryObject : public Interfaces... {
public:
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        const uint32_t left = --refs_;
        if (left == 0)
            delete static_cast<Object*>(this);
        return left;
    }

protected:
    ~TLibraryObject() = default;

private:
    std::atomic<uint32_t> refs_{1};
};

// Owns one reference and releases it on every way out, exceptions included. The constructor takes
// over a reference that already exists, from new or from QueryInterface, and does not add one;
// passing a borrowed pointer would release it once too often.
template <class T>
class TRef {
public:
    explicit TRef(T* object) : object_(object) { }
    ~TRef()
    {
        if (object_)
            object_->Release();
    }
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    T* operator->() const { return object_; }
    T* Get() const { return object_; }

private:
    T* object_;
};

// Gives the library the password whenever it asks.
class TPasswordSource {
public:
    TPasswordSource(const T7zLibrary& lib, const QString& password) : lib_(lib), password_(ToLibraryText(password)) { }
    HRESULT Give(BSTR* out)
    {
        // The library calls this through the callbacks, so an exception must not pass through its
        // frames; it becomes E_FAIL instead.
        try {
            if (!out)
                return E_INVALIDARG;
            // Set before the allocation, so even a failed attempt counts as asked.
            // T7zArchive::Open uses it to tell a password problem from a file that is no archive.
            asked = true;
            *out = lib_.SysAllocString(password_.c_str());
            return *out ? S_OK : E_FAIL;
        } catch (...) {
            return E_FAIL;
        }
    }
    bool asked = false;

private:
    const T7zLibrary& lib_;
    std::wstring password_;
};

// The package file, read from the position the library seeks to. The position is the stream's
// own (reads go through pread), so whoever else holds the file cannot move it.
class TFileInStream final : public TLibraryObject<TFileInStream, IInStream> {
public:
    explicit TFileInStream(TUniqueFd fd) : fd_(std::move(fd)) { }

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream) {
            *out = static_cast<IInStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT Read(void* data, uint32_t size, uint32_t* processed) override
    {
        if (processed)
            *processed = 0;
        ssize_t n;
        do {
            n = ::pread(fd_.Get(), data, size, static_cast<off_t>(position_));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return E_FAIL;
        position_ += static_cast<uint64_t>(n);
        if (processed)
            *processed = static_cast<uint32_t>(n);
        return S_OK;
    }
    HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override
    {
        int64_t base = 0;
        if (origin == 1) {
            base = static_cast<int64_t>(position_);
        } else if (origin == 2) {
            struct stat info { };
            if (::fstat(fd_.Get(), &info) != 0)
                return E_FAIL;
            base = static_cast<int64_t>(info.st_size);
        } else if (origin != 0) {
            return E_INVALIDARG;
        }
        if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
            return E_INVALIDARG; // HRESULT_WIN32_ERROR_NEGATIVE_SEEK in the library's terms
        position_ = static_cast<uint64_t>(base + offset);
        if (newPosition)
            *newPosition = position_;
        return S_OK;
    }

private:
    friend TLibraryObject;
    ~TFileInStream() = default;
    TUniqueFd fd_;
    uint64_t position_ = 0;
};

// One item's output file.
class TFileOutStream final : public TLibraryObject<TFileOutStream, ISequentialOutStream> {
public:
    explicit TFileOutStream(TUniqueFd fd) : fd_(std::move(fd)) { }

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_ISequentialOutStream) {
            *out = static_cast<ISequentialOutStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT Write(const void* data, uint32_t size, uint32_t* processed) override
    {
        if (processed)
            *processed = 0;
        if (!fd_.Valid()) {
            failed = true;
            return E_FAIL;
        }
        size_t done = 0;
        if (!WriteWhole(fd_.Get(), data, size, &done)) {
            failed = true;
            writeErrno = errno;
            if (processed)
                *processed = static_cast<uint32_t>(done);
            return E_FAIL;
        }
        if (processed)
            *processed = size;
        return S_OK;
    }
    // Closes the file now, even while the library still holds a reference.
    void Finish()
    {
        if (fd_.Valid() && !fd_.Reset()) {
            failed = true;
            writeErrno = errno;
        }
    }
    bool failed = false;
    int writeErrno = 0; // set when a write or the close failed

private:
    friend TLibraryObject;
    ~TFileOutStream() = default;
    TUniqueFd fd_;
};

class TOpenCallback final : public TLibraryObject<TOpenCallback, IArchiveOpenCallback, ICryptoGetTextPassword> {
public:
    explicit TOpenCallback(TPasswordSource& password) : password_(password) { }

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
            *out = static_cast<IArchiveOpenCallback*>(this);
        else if (iid == IID_ICryptoGetTextPassword)
            *out = static_cast<ICryptoGetTextPassword*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    HRESULT SetTotal(const uint64_t*, const uint64_t*) override { return S_OK; }
    HRESULT SetCompleted(const uint64_t*, const uint64_t*) override { return S_OK; }
    HRESULT CryptoGetTextPassword(BSTR* out) override { return password_.Give(out); }

private:
    friend TLibraryObject;
    ~TOpenCallback() = default;
    TPasswordSource& password_;
};

class TExtractCallback final
    : public TLibraryObject<TExtractCallback, IArchiveExtractCallback, ICryptoGetTextPassword> {
public:
    TExtractCallback(TPasswordSource& password, T7zExtractTarget& target, const std::vector<uint32_t>& wanted)
        : password_(password), target_(target), wanted_(wanted.begin(), wanted.end())
    {
    }

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IProgress || iid == IID_IArchiveExtractCallback)
            *out = static_cast<IArchiveExtractCallback*>(this);
        else if (iid == IID_ICryptoGetTextPassword)
            *out = static_cast<ICryptoGetTextPassword*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    HRESULT SetTotal(uint64_t) override { return S_OK; }
    HRESULT SetCompleted(const uint64_t*) override { return S_OK; }

    HRESULT GetStream(uint32_t index, ISequentialOutStream** out, int32_t askMode) override
    {
        try {
            if (!out)
                return E_INVALIDARG;
            *out = nullptr;
            // The library reports each item's result before the next item; should it not, the
            // previous item counts as good only when all its writes succeeded.
            FinishCurrent(kResultOK);
            // S_OK with a null stream tells the library to go on without output for this item.
            // That covers items it only decodes on the way to a wanted one in the same solid
            // block.
            if (askMode != kAskExtract || wanted_.count(index) == 0)
                return S_OK;
            TUniqueFd fd = target_.OpenItemOutput(index);
            // The target may decline an item with an invalid descriptor. The index then stays in
            // wanted_, and Extract raises at the end because of it.
            if (!fd.Valid())
                return S_OK;
            // The stream starts with one reference, which current_ keeps; the AddRef below adds
            // the one handed to the library. Either side can therefore let go first.
            current_ = new TFileOutStream(std::move(fd));
            currentIndex_ = index;
            wanted_.erase(index);
            current_->AddRef();
            *out = current_;
            return S_OK;
        } catch (...) {
            // Kept for Extract to raise again; E_ABORT only makes the library stop.
            error = std::current_exception();
            return E_ABORT;
        }
    }
    HRESULT PrepareOperation(int32_t) override { return S_OK; }
    HRESULT SetOperationResult(int32_t result) override
    {
        try {
            // A raise here comes from the target's ItemFinished, and it ends the extraction in the
            // same way as one from GetStream.
            FinishCurrent(result);
            return S_OK;
        } catch (...) {
            error = std::current_exception();
            return E_ABORT;
        }
    }
    HRESULT CryptoGetTextPassword(BSTR* out) override { return password_.Give(out); }

    // Called after Extract returns: closes an item the library left without a result.
    void FinishCurrent(int32_t result)
    {
        if (!current_)
            return;
        TFileOutStream* stream = current_;
        current_ = nullptr;
        stream->Finish();
        const bool ok = result == kResultOK && !stream->failed;
        if (stream->writeErrno != 0 && firstWriteFailure < 0) {
            firstWriteFailure = static_cast<int64_t>(currentIndex_);
            writeErrno = stream->writeErrno;
        }
        stream->Release();
        if (!ok && firstFailure < 0) {
            firstFailure = static_cast<int64_t>(currentIndex_);
            failureResult = result;
        }
        target_.ItemFinished(currentIndex_, ok);
    }

    std::exception_ptr error;
    int64_t firstFailure = -1;
    int32_t failureResult = 0;
    int64_t firstWriteFailure = -1;
    int writeErrno = 0;
    // Indices leave wanted_ when their output is opened, so what remains was never started. With 2
    // and 5 requested and only 2 opened, this returns 1.
    size_t NotExtracted() const { return wanted_.size(); }

private:
    friend TLibraryObject;
    ~TExtractCallback()
    {
        if (current_)
            current_->Release();
    }
    TPasswordSource& password_;
    T7zExtractTarget& target_;
    std::set<uint32_t> wanted_;
    TFileOutStream* current_ = nullptr;
    uint32_t currentIndex_ = 0;
};

QString HResultText(HRESULT hr)
{
    // The unsigned cast keeps a failure code, which is negative as a signed number, from printing
    // with a minus sign; padding to eight digits turns 1 into "0x00000001".
    return QStringLiteral("0x%1").arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0'));
}

// Keeps every callback on the calling thread: with the library's own worker threads, output
// and results could arrive on threads that are not ours.
void UseOneThread(IInArchive* archive)
{
    void* raw = nullptr;
    if (archive->QueryInterface(IID_ISetProperties, &raw) != S_OK || !raw)
        throw E7zError(QStringLiteral("7-Zip library offers no archive properties"));
    // Takes over the reference QueryInterface added, so both throws below release it.
    TRef<ISetProperties> setter(static_cast<ISetProperties*>(raw));
    const wchar_t* names[] = {L"mt", L"mtf"};
    PROPVARIANT values[2];
    values[0].vt = VT_UI4;
    values[0].ulVal = 1;
    values[1].vt = VT_BOOL;
    values[1].boolVal = 0;
    HRESULT hr = setter->SetProperties(names, values, 2);
    // The retry passes a count of 1, which leaves out the second name and value and still limits
    // "mt" to one thread.
    if (hr != S_OK) // builds without multithreaded file handling know no "mtf"
        hr = setter->SetProperties(names, values, 1);
    if (hr != S_OK)
        throw E7zError(QStringLiteral("7-Zip library refused single-threaded reading (%1)").arg(HResultText(hr)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The archive.

T7zArchive::T7zArchive(const QString& libraryPath) : library_(LoadLibrary(libraryPath))
{
    void* raw = nullptr;
    const HRESULT hr = library_.CreateObject(&CLSID_Format7z, &IID_IInArchive, &raw);
    if (hr != S_OK || !raw)
        throw E7zError(QStringLiteral("7-Zip library has no 7z reader (%1)").arg(HResultText(hr)));
    archive_ = static_cast<IInArchive*>(raw);
    // The destructor does not run for an object whose constructor raises, so the reader has to be
    // released here by hand.
    try {
        UseOneThread(archive_);
    } catch (...) {
        archive_->Release();
        throw;
    }
}

T7zArchive::~T7zArchive()
{
    // Closing comes first, while the reader still exists; releasing it may destroy it.
    Close();
    archive_->Release();
}

void T7zArchive::Open(const QString& archivePath, const QString& password)
{
    const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw E7zError(QStringLiteral("cannot open archive %1").arg(archivePath));
    Open(TUniqueFd(fd), password, archivePath);
}

void T7zArchive::Open(TUniqueFd file, const QString& password, const QString& name)
{
    // Reopening is allowed: the previous archive is closed first, so after a failed Open nothing
    // is open, the old archive included.
    Close();
    password_ = password;
    const QString archivePath = name.isEmpty() ? QStringLiteral("the archive") : name;
    if (!file.Valid())
        throw E7zError(QStringLiteral("%1 is not open").arg(archivePath));
    // The local reference ends with this function. The descriptor belongs to the stream, so the
    // file stays open for as long as the library holds a reference of its own.
    TRef<TFileInStream> stream(new TFileInStream(std::move(file)));
    TPasswordSource source(library_, password);
    TRef<TOpenCallback> callback(new TOpenCallback(source));
    // Zero limits the search for the archive's signature to the very start of the file.
    const uint64_t maxCheckStart = 0;
    const HRESULT hr = archive_->Open(stream.Get(), &maxCheckStart, callback.Get());
    if (hr != S_OK) {
        // Called on the reader directly, because open_ is still false and T7zArchive::Close would
        // skip it.
        archive_->Close();
        if (source.asked)
            throw E7zError(
                QStringLiteral("archive %1 cannot be opened: wrong password or damaged headers").arg(archivePath));
        throw E7zError(QStringLiteral("%1 is not a readable 7z archive (%2)").arg(archivePath, HResultText(hr)));
    }
    open_ = true;

    // A successful open can still carry error flags for damage the reader noticed; such an archive
    // is rejected before any item is used.
    TPropValue flags(library_);
    if (archive_->GetArchiveProperty(kpidErrorFlags, &flags.value) == S_OK && flags.value.vt == VT_UI4
        && flags.value.ulVal != 0) {
        const uint32_t bits = flags.value.ulVal;
        Close();
        throw E7zError(QStringLiteral("archive %1 is damaged (error flags 0x%2)").arg(archivePath).arg(bits, 0, 16));
    }
    uint32_t count = 0;
    if (archive_->GetNumberOfItems(&count) != S_OK) {
        Close();
        throw E7zError(QStringLiteral("cannot count the items of %1").arg(archivePath));
    }
    count_ = count;
}

uint32_t T7zArchive::ItemCount() const
{
    return open_ ? count_ : 0;
}

bool T7zArchive::IsFolder(uint32_t index) const
{
    // count_ is 0 while nothing is open, and valid indices run from 0 to count_ - 1.
    if (!open_ || index >= count_)
        throw E7zError(QStringLiteral("no archive item %1").arg(index));
    TPropValue value(library_);
    if (archive_->GetProperty(index, kpidIsDir, &value.value) != S_OK)
        throw E7zError(QStringLiteral("cannot read archive item %1").arg(index));
    return value.value.vt == VT_BOOL && value.value.boolVal != 0;
}

QString T7zArchive::ItemPath(uint32_t index) const
{
    if (!open_ || index >= count_)
        throw E7zError(QStringLiteral("no archive item %1").arg(index));
    TPropValue value(library_);
    if (archive_->GetProperty(index, kpidPath, &value.value) != S_OK)
        throw E7zError(QStringLiteral("cannot read archive item %1").arg(index));
    // An item without a stored name gives an empty path, not an error; callers must expect that.
    if (value.value.vt != VT_BSTR)
        return {};
    return FromLibraryText(value.value.bstrVal);
}

std::optional<uint32_t> T7zArchive::UnixMode(uint32_t index) const
{
    if (!open_ || index >= count_)
        return std::nullopt;
    TPropValue value(library_);
    if (archive_->GetProperty(index, kpidAttrib, &value.value) != S_OK || value.value.vt != VT_UI4)
        return std::nullopt;
    // Archivers on Unix keep the mode in the high 16 bits and mark it with bit 0x8000.
    const uint32_t attrib = value.value.ulVal;
    if ((attrib & 0x8000u) == 0)
        return std::nullopt;
    // The shift brings the mode down and the mask drops the file type: 0x81ED8000 becomes 0x81ED
    // and then 0755.
    return (attrib >> 16) & 07777u;
}

void T7zArchive::Extract(std::vector<uint32_t> indices, T7zExtractTarget& target)
{
    if (!open_)
        throw E7zError(QStringLiteral("no archive is open"));
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const uint32_t index : indices)
        if (index >= count_)
            throw E7zError(QStringLiteral("no archive item %1").arg(index));
    if (indices.empty())
        return;

    // The password given to Open is the one for the data as well.
    TPasswordSource source(library_, password_);
    TRef<TExtractCallback> callback(new TExtractCallback(source, target, indices));
    const HRESULT hr = archive_->Extract(indices.data(), static_cast<uint32_t>(indices.size()), 0, callback.Get());
    callback->FinishCurrent(hr == S_OK ? kResultOK : -1);
    if (callback->error)
        std::rethrow_exception(callback->error);
    if (callback->firstWriteFailure >= 0)
        throw E7zWriteError(QStringLiteral("archive item %1 cannot be written: %2")
                                .arg(callback->firstWriteFailure)
                                .arg(QString::fromLocal8Bit(std::strerror(callback->writeErrno))));
    if (callback->firstFailure >= 0)
        throw E7zError(QStringLiteral("archive item %1 cannot be extracted: wrong password or damaged data (result %2)")
                           .arg(callback->firstFailure)
                           .arg(callback->failureResult));
    if (hr != S_OK)
        throw E7zError(QStringLiteral("extraction failed (%1)").arg(HResultText(hr)));
    if (callback->NotExtracted() != 0)
        throw E7zError(QStringLiteral("%1 archive items were not extracted").arg(callback->NotExtracted()));
}

void T7zArchive::Close()
{
    // May be called repeatedly or with nothing open; the reader itself survives and can open
    // another archive.
    if (open_)
        archive_->Close();
    open_ = false;
    count_ = 0;
}
