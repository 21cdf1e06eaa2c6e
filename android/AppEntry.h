#pragma once
// The host hands the application's steps to the app layer through these
// hooks: its start on the first drawing surface, the graphics restore on a
// later one, and the trips to the background and back. The library-load step
// (JNI_OnLoad) sets them to the application object's; with no hook a call
// is only logged. Tests set them to watch the calls.
struct AppHooks {
    // First surface, after the director's frame size was set to
    // width x height and the renderer made for it: create the application
    // object and start it.
    void (*launch)(int width, int height) = nullptr;
    // A later surface (the graphics context was lost in the background),
    // with a new renderer: bring the graphics state back for the new surface
    // (textures upload again by themselves on first use). The host then
    // posts "event_come_to_foreground".
    void (*restore)(int width, int height) = nullptr;
    // The activity is no longer seen / seen again.
    void (*background)() = nullptr;
    void (*foreground)() = nullptr;
};

void setAppHooks(AppHooks hooks);
// The hooks in use.
AppHooks appHooks();
// What the library-load step installs: the application object's launch,
// background and foreground steps; `restore` fits the viewport to the new
// surface.
AppHooks applicationHooks();
