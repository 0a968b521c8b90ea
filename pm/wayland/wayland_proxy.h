// Ownership of the compositor's objects: a Proxy<T> sends T's destroy (or,
// where the interface's version has one, its release) request when it goes.
// libwayland stays safe to call after the connection has failed, so a proxy
// may outlive the connection's usefulness, but never the wl_display itself.
#pragma once

#include <memory>

struct wl_buffer;
struct wl_callback;
struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_data_source;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_region;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_shm_pool;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_compositor;
struct wl_surface;
struct wp_viewport;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwp_primary_selection_device_manager_v1;
struct zwp_primary_selection_device_v1;
struct zwp_primary_selection_offer_v1;
struct zwp_primary_selection_source_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace pm::wayland {

void DestroyProxy(wl_buffer*);
void DestroyProxy(wl_callback*);
void DestroyProxy(wl_compositor*);
void DestroyProxy(wl_data_device*);
void DestroyProxy(wl_data_device_manager*);
void DestroyProxy(wl_data_offer*);
void DestroyProxy(wl_data_source*);
void DestroyProxy(wl_keyboard*);
void DestroyProxy(wl_output*);
void DestroyProxy(wl_pointer*);
void DestroyProxy(wl_region*);
void DestroyProxy(wl_registry*);
void DestroyProxy(wl_seat*);
void DestroyProxy(wl_shm*);
void DestroyProxy(wl_shm_pool*);
void DestroyProxy(wl_subcompositor*);
void DestroyProxy(wl_subsurface*);
void DestroyProxy(wl_surface*);
void DestroyProxy(wp_viewport*);
void DestroyProxy(wp_viewporter*);
void DestroyProxy(zwlr_layer_shell_v1*);
void DestroyProxy(zwlr_layer_surface_v1*);
void DestroyProxy(zwp_primary_selection_device_manager_v1*);
void DestroyProxy(zwp_primary_selection_device_v1*);
void DestroyProxy(zwp_primary_selection_offer_v1*);
void DestroyProxy(zwp_primary_selection_source_v1*);
void DestroyProxy(zxdg_output_manager_v1*);
void DestroyProxy(zxdg_output_v1*);

struct ProxyDeleter {
    template <typename T>
    void operator()(T* proxy) const
    {
        if (proxy)
            DestroyProxy(proxy);
    }
};

template <typename T>
using Proxy = std::unique_ptr<T, ProxyDeleter>;

} // namespace pm::wayland
