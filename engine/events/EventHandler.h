#pragma once

#include "engine/events/EventArgs.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

class EntityHandle;

// What a handler receives: the argument block and its size in bytes.
struct EventPayload
{
    const void* m_block = nullptr;
    uint32_t m_size = 0;
};

// One subscriber of an event, linked into that event's handler list.
class EventHandler {
public:
    EventHandler() = default;
    virtual ~EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    // Reads its arguments from the block and calls its target.
    virtual void Invoke(const EventPayload& payload) = 0;
    // Called on a probe: true when the candidate (a handler of the list) is the probe's twin.
    virtual bool Matches(const EventHandler* candidate) const = 0;

    EventHandler* GetNext() const { return m_next.load(std::memory_order_acquire); }

protected:
    // What a dispatch calls: the same work as Invoke, reached in one load from the handler.
    using InvokeFunction = void (*)(EventHandler* handler, const void* block, uint32_t size);
    explicit EventHandler(InvokeFunction invoke) : m_invoke(invoke) { }

private:
    friend class Event;
    static void InvokeVirtual(EventHandler* handler, const void* block, uint32_t size)
    {
        handler->Invoke(EventPayload{block, size});
    }
    // What a handler that left its event's list does when a dispatch under way reaches it.
    static void InvokeNothing(EventHandler*, const void*, uint32_t) { }

    // Dispatches read it without the event's lock; it becomes InvokeNothing when the handler
    // leaves the list.
    std::atomic<InvokeFunction> m_invoke{&InvokeVirtual};
    // Dispatches read the links without the event's lock; only the lock's holder writes them.
    std::atomic<EventHandler*> m_next{nullptr};
    // Next handler waiting to be destroyed once no dispatch can reach it.
    EventHandler* m_retiredNext = nullptr;
};

// Member-function handlers, compared by object and member function whatever their signature.
class MemberEventHandlerBase : public EventHandler {
public:
    bool Matches(const EventHandler* candidate) const override
    {
        const auto* other = dynamic_cast<const MemberEventHandlerBase*>(candidate);
        if (other == nullptr || other->m_function.pointer != m_function.pointer || other->m_object != m_object)
            return false;
        // The this-adjustment only counts for a real function.
        return m_function.pointer == 0 || other->m_function.adjustment == m_function.adjustment;
    }

protected:
    // A pointer to member as the Itanium C++ ABI lays it out.
    struct FunctionBits
    {
        uintptr_t pointer = 0;
        ptrdiff_t adjustment = 0;
    };

    template <typename Function>
    MemberEventHandlerBase(InvokeFunction invoke, const void* object, Function function)
        : EventHandler(invoke), m_object(object)
    {
        static_assert(sizeof(Function) == sizeof(FunctionBits));
        m_function = std::bit_cast<FunctionBits>(function);
    }

    const void* m_object;
    FunctionBits m_function;
};

// Reads Args in order from the block, then calls (object->*function)(args...). A string
// arrives as the address of its text inside the block, an entity word as its handle (null
// once gone), ints and words by value, a byte zero-extended.
template <typename T, typename... Args> class MemberEventHandler final : public MemberEventHandlerBase {
public:
    using Function = void (T::*)(Args...);

    MemberEventHandler(T* object, Function function)
        : MemberEventHandlerBase(IsVirtual(function) ? &CallVirtual : &CallDirect, object, function), m_target(object),
          m_call(function)
    { }

    void Invoke(const EventPayload& payload) override
    {
        (IsVirtual(m_call) ? CallVirtual : CallDirect)(this, payload.m_block, payload.m_size);
    }

private:
    static bool IsVirtual(Function function) { return (std::bit_cast<FunctionBits>(function).pointer & 1) != 0; }

    static void CallVirtual(EventHandler* handler, const void* block, uint32_t size)
    {
        auto* self = static_cast<MemberEventHandler*>(handler);
        T* target = self->m_target;
        const Function call = self->m_call;
        EventArgs::Apply<Args...>(block, size, [&](Args... values) { (target->*call)(values...); });
    }
    // For a member that is not virtual (the only kind given this call): the compiler is told
    // that the call's bits say so, and calls the function without looking for a table. Telling
    // it costs nothing; clearing the bit cost two instructions each call, and a call a few
    // bytes longer whose speed then hung on where the linker placed it.
    static void CallDirect(EventHandler* handler, const void* block, uint32_t size)
    {
        auto* self = static_cast<MemberEventHandler*>(handler);
        T* target = self->m_target;
        const FunctionBits bits = std::bit_cast<FunctionBits>(self->m_call);
        if ((bits.pointer & 1) != 0)
            __builtin_unreachable();
        const Function call = std::bit_cast<Function>(bits);
        EventArgs::Apply<Args...>(block, size, [&](Args... values) { (target->*call)(values...); });
    }

    T* m_target;
    Function m_call;
};

template <typename T> using EntityEventHandler = MemberEventHandler<T, EntityHandle*>;
template <typename T> using EntityStringEventHandler = MemberEventHandler<T, EntityHandle*, const char*>;
template <typename T>
using EntityTwoStringsEventHandler = MemberEventHandler<T, EntityHandle*, const char*, const char*>;
template <typename T> using EntityStringIntEventHandler = MemberEventHandler<T, EntityHandle*, const char*, int32_t>;
template <typename T>
using EntityTwoStringsIntEventHandler = MemberEventHandler<T, EntityHandle*, const char*, const char*, int32_t>;
template <typename T> using ThreeWordEventHandler = MemberEventHandler<T, uint32_t, uint32_t, uint32_t>;
template <typename T> using EntityByteEventHandler = MemberEventHandler<T, EntityHandle*, uint8_t>;
template <typename T> using StringIntEventHandler = MemberEventHandler<T, const char*, int32_t>;

// Free-function handlers, compared by function pointer only.
class FunctionEventHandlerBase : public EventHandler {
public:
    bool Matches(const EventHandler* candidate) const override
    {
        const auto* other = dynamic_cast<const FunctionEventHandlerBase*>(candidate);
        return other != nullptr && other->m_address == m_address;
    }

protected:
    using AnyFunction = void (*)();
    FunctionEventHandlerBase(InvokeFunction invoke, AnyFunction address) : EventHandler(invoke), m_address(address) { }

    AnyFunction m_address;
};

template <typename... Args> class FunctionEventHandler final : public FunctionEventHandlerBase {
public:
    using Function = void (*)(Args...);

    explicit FunctionEventHandler(Function function)
        : FunctionEventHandlerBase(&Call, reinterpret_cast<AnyFunction>(function)), m_call(function)
    { }

    void Invoke(const EventPayload& payload) override { Call(this, payload.m_block, payload.m_size); }

private:
    static void Call(EventHandler* handler, const void* block, uint32_t size)
    {
        const Function call = static_cast<FunctionEventHandler*>(handler)->m_call;
        EventArgs::Apply<Args...>(block, size, [&](Args... values) { call(values...); });
    }

    Function m_call;
};
