#pragma once
// The application object: the host creates it once (on the first drawing
// surface) and tells it when the application starts, goes to the background
// and comes back. It lives until the process ends.
class AppDelegate {
public:
    static AppDelegate* getInstance();

    // Design resolution 800 x 480 shown whole, 60 frames a second, the splash
    // as the first scene. With a configuration that the checker does not
    // accept it logs why, runs no scene and returns false.
    bool applicationDidFinishLaunching();
    // Stops the frame loop and pauses the music; nothing is saved.
    void applicationDidEnterBackground();
    // Restarts the frame loop and resumes the music.
    void applicationWillEnterForeground();

private:
    AppDelegate() = default;
};
