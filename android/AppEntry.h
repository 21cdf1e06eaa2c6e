#pragma once
// The renderer-initialisation entry point hands the application's start to
// the app layer through these hooks. The library-load step (JNI_OnLoad) sets
// them to the application object's start and the graphics restore; with no
// hooks a call is only logged. Tests set them to watch the calls.
struct RendererHooks {
    // First surface, after the director's frame size was set to
    // width x height: create the application object and start it.
    void (*launch)(int width, int height) = nullptr;
    // A later surface (the graphics context was lost in the background):
    // bring the graphics state back for the new surface (textures upload
    // again by themselves on first use). The entry point then
    // posts "event_come_to_foreground".
    void (*restore)(int width, int height) = nullptr;
};

void setRendererHooks(RendererHooks hooks);
// The hooks in use.
RendererHooks rendererHooks();
// What the library-load step installs: `launch` starts the application
// object, `restore` fits the viewport to the new surface.
RendererHooks applicationRendererHooks();
