/*
 * Ends libwayland objects on behalf of Proxy<T>: its deleter passes a non-null pointer to
 * DestroyProxy, and the pointer's type picks the matching overload here. Five core interfaces and
 * the layer shell gained their destructor request in a later version, so those overloads look at
 * the version the object was bound at before choosing. For the five, the fallback frees the
 * client's proxy and tells the compositor nothing. A pointer must not be used after it has been
 * through here.
 */
#include "wayland_proxy.h"

#include <wayland-client.h>

#include "primary-selection-unstable-v1-client.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

namespace pm::wayland {
namespace {

// Whether the object was bound at a version that has the release request.
template <typename T> bool HasRelease(T* proxy, unsigned since)
{
    // A request newer than the object's version is a protocol error, which ends the whole
    // connection, so the bound version decides and not the one the headers were made from. A seat
    // bound at 4 gets false for a release that came with 5.
    return wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy)) >= since;
}

} // namespace

void DestroyProxy(wl_buffer* p) { wl_buffer_destroy(p); }
void DestroyProxy(wl_callback* p) { wl_callback_destroy(p); }
void DestroyProxy(wl_compositor* p) { wl_compositor_destroy(p); }
void DestroyProxy(wl_data_device* p)
{
    if (HasRelease(p, WL_DATA_DEVICE_RELEASE_SINCE_VERSION))
        wl_data_device_release(p);
    else
        wl_data_device_destroy(p);
}
void DestroyProxy(wl_data_device_manager* p) { wl_data_device_manager_destroy(p); }
void DestroyProxy(wl_data_offer* p) { wl_data_offer_destroy(p); }
void DestroyProxy(wl_data_source* p) { wl_data_source_destroy(p); }
void DestroyProxy(wl_keyboard* p)
{
    if (HasRelease(p, WL_KEYBOARD_RELEASE_SINCE_VERSION))
        wl_keyboard_release(p);
    else
        wl_keyboard_destroy(p);
}
void DestroyProxy(wl_output* p)
{
    if (HasRelease(p, WL_OUTPUT_RELEASE_SINCE_VERSION))
        wl_output_release(p);
    else
        wl_output_destroy(p);
}
void DestroyProxy(wl_pointer* p)
{
    if (HasRelease(p, WL_POINTER_RELEASE_SINCE_VERSION))
        wl_pointer_release(p);
    else
        wl_pointer_destroy(p);
}
void DestroyProxy(wl_region* p) { wl_region_destroy(p); }
void DestroyProxy(wl_registry* p) { wl_registry_destroy(p); }
void DestroyProxy(wl_seat* p)
{
    if (HasRelease(p, WL_SEAT_RELEASE_SINCE_VERSION))
        wl_seat_release(p);
    else
        wl_seat_destroy(p);
}
void DestroyProxy(wl_shm* p) { wl_shm_destroy(p); }
void DestroyProxy(wl_shm_pool* p) { wl_shm_pool_destroy(p); }
void DestroyProxy(wl_subcompositor* p) { wl_subcompositor_destroy(p); }
void DestroyProxy(wl_subsurface* p) { wl_subsurface_destroy(p); }
void DestroyProxy(wl_surface* p) { wl_surface_destroy(p); }
void DestroyProxy(wp_viewport* p) { wp_viewport_destroy(p); }
void DestroyProxy(wp_viewporter* p) { wp_viewporter_destroy(p); }
void DestroyProxy(zwlr_layer_shell_v1* p)
{
    // The request itself is named destroy here, so the generated call of that name sends it. On an
    // older object wl_proxy_destroy frees the client's side alone.
    if (HasRelease(p, ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION))
        zwlr_layer_shell_v1_destroy(p);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(p));
}
void DestroyProxy(zwlr_layer_surface_v1* p) { zwlr_layer_surface_v1_destroy(p); }
void DestroyProxy(zwp_primary_selection_device_manager_v1* p) { zwp_primary_selection_device_manager_v1_destroy(p); }
void DestroyProxy(zwp_primary_selection_device_v1* p) { zwp_primary_selection_device_v1_destroy(p); }
void DestroyProxy(zwp_primary_selection_offer_v1* p) { zwp_primary_selection_offer_v1_destroy(p); }
void DestroyProxy(zwp_primary_selection_source_v1* p) { zwp_primary_selection_source_v1_destroy(p); }
void DestroyProxy(zxdg_output_manager_v1* p) { zxdg_output_manager_v1_destroy(p); }
void DestroyProxy(zxdg_output_v1* p) { zxdg_output_v1_destroy(p); }

} // namespace pm::wayland
