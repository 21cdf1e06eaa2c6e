#pragma once
// Intrusive reference counting: every engine and game object that is shared
// (nodes, actions, game singletons, HTTP items) derives from Object.
//
// Lifetime rules:
//  - A new object starts with a count of 1, owned by whoever called `new`.
//    `create()` factories hand that first reference to a Ref<T> (adoptRef),
//    so a Ref is the only owner and the object dies with the last Ref.
//  - Containers (a node's children, RefVector) hold a Ref per element; removing
//    an element releases it.
//  - Engine calls that keep an object (addChild, runAction, pushBack ...)
//    take Ref<T> parameters, so both a raw pointer and a fresh create() work.
//  - WeakRef<T> observes an object without keeping it alive; it reads null once
//    the object is gone. Callbacks hold their target through a WeakRef.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace kf {

class Object;

// Shared liveness cell of an object; weak references keep only this alive.
struct WeakCell {
    Object* object = nullptr;  // null once the object is destroyed
    uint32_t weakCount = 0;
};

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    void retain() { ++refCount_; }
    void release()
    {
        if (--refCount_ == 0) delete this;
    }
    uint32_t refCount() const { return refCount_; }

    // Lazily created; lives while the object or any weak reference lives.
    WeakCell* weakCell();

private:
    uint32_t refCount_ = 1;
    WeakCell* weak_ = nullptr;
};

struct AdoptTag {};

// Strong handle. Ref<T>(p) retains p; adoptRef(p) takes over the reference
// that `new` gave.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p)
    {
        if (p_) p_->retain();
    }
    Ref(T* p, AdoptTag) : p_(p) {}
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(o.get())
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& o) noexcept : p_(o.leak())
    {
    }
    ~Ref()
    {
        if (p_) p_->release();
    }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Only a named handle converts to a raw pointer: `Sprite* s =
    // Sprite::create(...)` would dangle at the end of the statement, so it does
    // not compile. APIs that keep what they are given take a Ref<T>.
    operator T*() const& { return p_; }
    operator T*() const&& = delete;
    // Gives up ownership without releasing.
    T* leak() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

template <class T>
Ref<T> adoptRef(T* p)
{
    return Ref<T>(p, AdoptTag{});
}

// Allocates, runs init(args...), yields null when init returns false.
// This is the engine's two-step creation.
template <class T, class... Args>
Ref<T> makeInit(Args&&... args)
{
    Ref<T> obj = adoptRef(new T());
    if (!obj->init(std::forward<Args>(args)...)) return nullptr;
    return obj;
}

class WeakRefBase {
public:
    WeakRefBase() = default;
    explicit WeakRefBase(Object* o) { reset(o); }
    WeakRefBase(const WeakRefBase& o) { assign(o.cell_); }
    WeakRefBase& operator=(const WeakRefBase& o)
    {
        if (this != &o) {
            drop();
            assign(o.cell_);
        }
        return *this;
    }
    ~WeakRefBase() { drop(); }
    void reset(Object* o = nullptr)
    {
        drop();
        if (o) assign(o->weakCell());
    }
    Object* object() const { return cell_ ? cell_->object : nullptr; }
    bool expired() const { return object() == nullptr; }

private:
    void assign(WeakCell* c)
    {
        cell_ = c;
        if (cell_) ++cell_->weakCount;
    }
    void drop();
    WeakCell* cell_ = nullptr;
};

template <class T>
class WeakRef : public WeakRefBase {
public:
    WeakRef() = default;
    WeakRef(T* p) : WeakRefBase(p) {}
    T* get() const { return static_cast<T*>(object()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
};

// A vector of strong references (the battle's monsters, bullets ...).
template <class T>
class RefVector {
public:
    using iterator = typename std::vector<Ref<T>>::iterator;
    using const_iterator = typename std::vector<Ref<T>>::const_iterator;

    void pushBack(Ref<T> p) { items_.push_back(std::move(p)); }
    // Removes the first occurrence of p and releases it; false if absent.
    bool erase(T* p)
    {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->get() == p) {
                items_.erase(it);
                return true;
            }
        return false;
    }
    void eraseAt(size_t i) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i)); }
    bool contains(const T* p) const
    {
        for (auto& r : items_)
            if (r.get() == p) return true;
        return false;
    }
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T* at(size_t i) const { return items_[i].get(); }
    T* operator[](size_t i) const { return items_[i].get(); }
    T* front() const { return items_.front().get(); }
    T* back() const { return items_.back().get(); }
    void reserve(size_t n) { items_.reserve(n); }
    // A copy for walking a list that the walk itself may change.
    std::vector<Ref<T>> snapshot() const { return items_; }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::vector<Ref<T>> items_;
};

}  // namespace kf
