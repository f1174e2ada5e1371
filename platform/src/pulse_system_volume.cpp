// The system output volume through the PulseAudio client library (PipeWire's sound
// server answers it too): the default sink's volume, with a subscription that reports
// its changes. The client runs on the library's own thread; the listener is called on
// the application's thread. Without a sound server createPulseSystemVolume() gives
// nothing and the caller does without.

#include "platform/linux_services.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace lunor::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char *kDefaultSink = "@DEFAULT_SINK@";
constexpr auto kConnectWait = 1500ms;

class PulseSystemVolume final : public SystemVolume {
public:
    ~PulseSystemVolume() override
    {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

    // Connects and reads the level once; false when no server answers in time.
    bool connect()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Lunor Live");
        if (!m_context)
            return false;
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
        for (;;) {
            pa_threaded_mainloop_lock(m_loop);
            const pa_context_state_t state = pa_context_get_state(m_context);
            pa_threaded_mainloop_unlock(m_loop);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        pa_threaded_mainloop_lock(m_loop);
        pa_context_set_subscribe_callback(m_context, &PulseSystemVolume::onEvent, this);
        pa_operation_unref(pa_context_subscribe(
            m_context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
            nullptr));
        requestSinkInfo();
        pa_threaded_mainloop_unlock(m_loop);
        // The first read, bounded.
        const auto readDeadline = std::chrono::steady_clock::now() + kConnectWait;
        while (!volume() && std::chrono::steady_clock::now() < readDeadline)
            std::this_thread::sleep_for(10ms);
        return true;
    }

    std::optional<double> volume() const override
    {
        std::lock_guard lock(m_mutex);
        return m_level;
    }

    bool setVolume(double level) override
    {
        if (std::isnan(level))
            return false;
        level = std::clamp(level, 0.0, 1.0);
        pa_threaded_mainloop_lock(m_loop);
        unsigned channels = 0;
        {
            std::lock_guard lock(m_mutex);
            channels = m_channels;
            m_level = level; // the echo of this change is then an equal value
            m_reported = level;
        }
        bool sent = false;
        if (channels > 0 && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
            pa_cvolume cv;
            pa_cvolume_set(&cv, channels, pa_volume_t(std::lround(level * double(PA_VOLUME_NORM))));
            if (pa_operation *op = pa_context_set_sink_volume_by_name(m_context, kDefaultSink, &cv, nullptr, nullptr)) {
                pa_operation_unref(op);
                sent = true;
            }
            if (level > 0) {
                if (pa_operation *op = pa_context_set_sink_mute_by_name(m_context, kDefaultSink, 0, nullptr, nullptr))
                    pa_operation_unref(op);
            }
        }
        pa_threaded_mainloop_unlock(m_loop);
        return sent;
    }

    void setListener(std::function<void(double)> listener) override
    {
        std::lock_guard lock(m_mutex);
        m_listener = std::make_shared<std::function<void(double)>>(std::move(listener));
    }

private:
    // With the main loop locked.
    void requestSinkInfo()
    {
        if (pa_operation *op = pa_context_get_sink_info_by_name(m_context, kDefaultSink, &PulseSystemVolume::onSink, this))
            pa_operation_unref(op);
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
    {
        static_cast<PulseSystemVolume *>(self)->requestSinkInfo();
    }

    static void onSink(pa_context *, const pa_sink_info *info, int eol, void *data)
    {
        if (eol || !info)
            return;
        auto *self = static_cast<PulseSystemVolume *>(data);
        const double level = info->mute ? 0.0
                                        : std::clamp(double(pa_cvolume_avg(&info->volume)) / double(PA_VOLUME_NORM),
                                                     0.0, 1.0);
        std::shared_ptr<std::function<void(double)>> listener;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_channels = info->volume.channels;
            self->m_level = level;
            // Only changes are reported; equal values are dropped.
            if (self->m_reported && std::abs(*self->m_reported - level) < 1e-9)
                return;
            const bool first = !self->m_reported;
            self->m_reported = level;
            if (first)
                return; // the first read is no change
            listener = self->m_listener;
        }
        if (!listener || !*listener || !QCoreApplication::instance())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [listener, level] { (*listener)(level); }, Qt::QueuedConnection);
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    mutable std::mutex m_mutex;
    std::optional<double> m_level;
    std::optional<double> m_reported;
    unsigned m_channels = 0;
    std::shared_ptr<std::function<void(double)>> m_listener;
};

} // namespace

std::shared_ptr<SystemVolume> createPulseSystemVolume()
{
    auto volume = std::make_shared<PulseSystemVolume>();
    if (!volume->connect())
        return nullptr;
    return volume;
}

} // namespace lunor::platform
