#pragma once

#include "core/call_list.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow {

class Registry;

/// The handle an entry's creation rule receives: reads other entries and registers disposal
/// callbacks, which run when the registry is torn down.
class ProviderRef {
public:
    explicit ProviderRef(Registry &registry)
        : m_registry(registry)
    {}
    ProviderRef(const ProviderRef &) = delete;
    ProviderRef &operator=(const ProviderRef &) = delete;

    template<class Provider>
    decltype(auto) read(const Provider &provider);

    void onDispose(std::function<void()> callback) { m_onDispose.push_back(std::move(callback)); }

    Registry &registry() { return m_registry; }

private:
    friend class Registry;
    Registry &m_registry;
    std::vector<std::function<void()>> m_onDispose;
};

/// An entry that holds one object for its whole life.
template<class T>
struct ValueProvider {
    using Value = T;
    using Create = std::function<std::unique_ptr<T>(ProviderRef &)>;
    const char *name;
    Create create;
};

/// An entry that holds a state holder (a StateNotifier subclass) and its current record.
template<class N>
struct NotifierProvider {
    using Notifier = N;
    using Record = typename N::RecordType;
    using Create = std::function<std::unique_ptr<N>(ProviderRef &)>;
    const char *name;
    Create create;
};

/// Cancels a watch when it goes out of scope.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {}
    Subscription(Subscription &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {}))
    {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

/// The root state registry: entries are created lazily at their first read, live until
/// teardown, and are disposed then in the reverse order of their creation.
class Registry {
public:
    Registry() = default;
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;
    ~Registry() { teardown(); }

    /// One-time read of a value entry.
    template<class T>
    T &read(const ValueProvider<T> &provider)
    {
        return *entry<ValueEntry<T>>(provider).value;
    }

    /// One-time read of a state-holder entry: the current record.
    template<class N>
    const typename N::RecordType &read(const NotifierProvider<N> &provider)
    {
        return notifier(provider).state();
    }

    /// The state holder of an entry, for calling its operations.
    template<class N>
    N &notifier(const NotifierProvider<N> &provider)
    {
        return *entry<NotifierEntry<N>>(provider).notifier;
    }

    /// Reads an entry and subscribes: onChange runs with every record the entry publishes until
    /// the returned subscription is cancelled or destroyed.
    template<class N>
    Subscription watch(const NotifierProvider<N> &provider,
                       std::function<void(const typename N::RecordType &)> onChange)
    {
        auto &e = entry<NotifierEntry<N>>(provider);
        const int id = ++e.nextWatcherId;
        e.watchers.change([&](auto &watchers) { watchers.emplace_back(id, std::move(onChange)); });
        return Subscription([this, key = static_cast<const void *>(&provider), id] {
            auto it = m_entries.find(key);
            if (it == m_entries.end())
                return;
            static_cast<NotifierEntry<N> &>(*it->second).watchers.change([id](auto &watchers) {
                std::erase_if(watchers, [id](const auto &w) { return w.first == id; });
            });
        });
    }

    /// Replaces an entry's creation rule, before the entry is first read: for tests, and for
    /// the configuration main reads at start.
    template<class Provider>
    void overrideWith(const Provider &provider, typename Provider::Create create)
    {
        m_overrides[&provider] = std::make_shared<typename Provider::Create>(std::move(create));
    }

    template<class Provider>
    bool isCreated(const Provider &provider) const
    {
        return m_entries.contains(&provider);
    }

    /// "begin NAME" and "end NAME" for every creation, in the order they happened.
    const std::vector<std::string> &creationLog() const { return m_creationLog; }

    /// Disposes every created entry, newest first, then destroys them in the same order. Safe to
    /// call more than once.
    void teardown();

private:
    struct EntryBase {
        explicit EntryBase(Registry &registry)
            : ref(registry)
        {}
        virtual ~EntryBase() = default;
        virtual void disposeHeld() {}
        ProviderRef ref;
    };

    template<class T>
    struct ValueEntry : EntryBase {
        using EntryBase::EntryBase;
        std::unique_ptr<T> value;
    };

    template<class N>
    struct NotifierEntry : EntryBase {
        using EntryBase::EntryBase;
        void disposeHeld() override { notifier->dispose(); }
        std::unique_ptr<N> notifier;
        CallList<std::pair<int, std::function<void(const typename N::RecordType &)>>> watchers;
        int nextWatcherId = 0;
    };

    template<class Entry, class Provider>
    Entry &entry(const Provider &provider)
    {
        if (auto it = m_entries.find(&provider); it != m_entries.end())
            return static_cast<Entry &>(*it->second);

        m_creationLog.push_back(std::string("begin ") + provider.name);
        auto created = std::make_unique<Entry>(*this);
        auto create = provider.create;
        if (auto it = m_overrides.find(&provider); it != m_overrides.end())
            create = *std::static_pointer_cast<typename Provider::Create>(it->second);
        if constexpr (requires { created->notifier; }) {
            created->notifier = create(created->ref);
            Entry *raw = created.get();
            created->notifier->addListener([raw](const auto &record) {
                raw->watchers.walk([&record](const auto &w) { w.second(record); });
            });
        } else {
            created->value = create(created->ref);
        }
        m_creationLog.push_back(std::string("end ") + provider.name);
        Entry &result = *created;
        m_order.push_back(&provider);
        m_entries.emplace(&provider, std::move(created));
        return result;
    }

    std::unordered_map<const void *, std::unique_ptr<EntryBase>> m_entries;
    std::unordered_map<const void *, std::shared_ptr<void>> m_overrides;
    std::vector<const void *> m_order;
    std::vector<std::string> m_creationLog;
};

template<class Provider>
decltype(auto) ProviderRef::read(const Provider &provider)
{
    return m_registry.read(provider);
}

} // namespace kestrow
