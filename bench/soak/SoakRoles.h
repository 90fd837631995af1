#pragma once
// The processes of the soak run, one function each (main.cpp picks one by its first
// argument). Each client prints event lines (SoakClient.h) that the conductor reads.
namespace soak {

// The whole run: kwl-server, the proxies, the clients and the fault schedule; prints the
// report and returns 0 when nothing was lost and every viewer recovered.
int runConductor(int argc, char** argv);
// The viewer's screen, headless, with its player and room poller; swipes between rooms.
int runViewer(int argc, char** argv);
// A broadcaster: creates and starts a broadcast and publishes it with the recorder at
// 640x368 (or with ffmpeg for the second room), bringing the stream back after failures.
int runBroadcaster(int argc, char** argv);
// A room member that comments, likes, sends gifts and votes at a steady rate.
int runActor(int argc, char** argv);
// The server's CPU per viewer and the room poll's latency at each number of light viewers.
int runMeasure(int argc, char** argv);
// Many light viewers in one process (the room poll and the relay's stream, undecoded),
// for the server's CPU per viewer and the poll's latency.
int runLoad(int argc, char** argv);

}  // namespace soak
