// quillo dvr-sim: a DVR on 127.0.0.1 for trying the live view.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "cli/Command.h"
#include "cli/Json.h"
#include "net/DvrSimulator.h"
#include "net/Protocol.h"

namespace quillo::cli {
namespace {

// Runs a simulated DVR in the foreground until a signal or a time limit ends it. Run turns the
// arguments into DvrSimOptions, and RunDvrSim hands the simulator part to DvrSimulator, which does
// the serving. The main thread only waits, then stops the simulator and prints its counts. The
// stop signals have to be blocked before the simulator starts, since threads take over the mask of
// the thread that creates them.
const char kUsage[] =
    "usage: quillo dvr-sim [--port P] [--password-env VAR] [--lookup-port L --dvr-id ID]\n"
    "                      [--stream REC.TVF [--codec N]] [--scenario NAME] [--pace X] [--no-audio]\n"
    "                      [--frames N] [--viewers N] [--seconds S]\n"
    "\n"
    "Acts as a DVR on 127.0.0.1 (and only there) until interrupted: checks the login, then\n"
    "streams live pictures and sound at the recording's pace, with a status report every\n"
    "second; keys are answered with a status report, and the channel keys 1-4 switch the\n"
    "camera of a recording. Prints one JSON line with its ports when it listens, and one with\n"
    "what happened (connections, logins, keys) when it stops.\n"
    "\n"
    "  --port P           DVR port (default 8841; 0: any free port)\n"
    "  --password-env VAR the password is the value of environment variable VAR (default:\n"
    "                     empty password); it is never printed\n"
    "  --lookup-port L    also act as the lookup service on port L (0: any free port)\n"
    "  --dvr-id ID        the DVR ID the lookup service knows (default DVR000)\n"
    "  --stream REC.TVF   serve this recording's pictures (looped), one camera at a time;\n"
    "                     default: synthesized pictures and a 440 Hz tone\n"
    "  --codec N          codec type of the recording, 0-6 (default 6)\n"
    "  --scenario NAME    accept (default), refuse-too-many, refuse-password, refuse-network,\n"
    "                     refuse-unknown, pending-accept, pending-forever, no-reply,\n"
    "                     garbage-reply, short-reply, silence-after-login, stall-reconnect,\n"
    "                     disconnect-notice, oversize-frames, long-control, one-byte-per-write,\n"
    "                     control-in-picture, lookup-no-reply, lookup-garbage, lookup-short,\n"
    "                     reboot (after 30 frames the connection closes, and for 3 s every\n"
    "                     new one is accepted and closed), quiet-sound (silence and quiet hiss)\n"
    "  --pace X           speed against the recording's pace (default 1; 0: as fast as the\n"
    "                     viewer reads)\n"
    "  --no-audio         pictures only\n"
    "  --frames N         frames per connection, then quiet (default: no limit)\n"
    "  --viewers N        viewers served at once, 1-64 (default 4); one more is refused as\n"
    "                     too many clients\n"
    "  --seconds S        stop by itself after S seconds\n";

// What the command does, apart from reading its arguments.
struct DvrSimOptions {
    DvrSimulatorOptions simulator;
    int seconds = 0;  // 0: until SIGINT or SIGTERM
};

// Takes the options by value because the simulator part is moved out of them.
int RunDvrSim(DvrSimOptions options) {
    // The worker threads inherit the blocked signals; only sigtimedwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A blocked signal stays pending instead of ending the process. One that arrives while the
    // simulator is still starting is picked up by the first sigtimedwait, so the summary is
    // printed in that case too.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // These three are copied out first, because the options are moved into the simulator below and
    // may not be read afterwards.
    const bool lookup = options.simulator.lookup;
    const std::string stream = options.simulator.streamPath;
    const DvrScenario scenario = options.simulator.scenario;
    DvrSimulator sim(std::move(options.simulator));
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "quillo dvr-sim: %s\n", error.c_str());
        return kExitFailedInput;
    }
    // The ports are asked from the running simulator and not taken from the options: with port 0
    // the number is known only after Start. lookup_port and stream are null when not in use.
    PrintJsonLine({{"event", "listening"},
                   {"address", "127.0.0.1"},
                   {"port", sim.Port()},
                   {"lookup_port", lookup ? Json(sim.LookupPort()) : Json(nullptr)},
                   {"scenario", DvrScenarioName(scenario)},
                   {"stream", stream.empty() ? Json(nullptr) : Json(stream)}});
    // A pipe is fully buffered by stdio, so a script waiting to learn the port could otherwise
    // wait until the simulator stops.
    std::fflush(stdout);

    // 0 stands for no limit and is tested as such in the loop.
    const time_t end = options.seconds > 0 ? std::time(nullptr) + options.seconds : 0;
    for (;;) {
        timespec wait{1, 0};
        // Returns the signal's number, or -1 when the second has passed without one. The time
        // limit is looked at once per round, so the stop can come about a second after it.
        if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) break;
        if (end && std::time(nullptr) >= end) break;
    }
    sim.Stop();
    // Read after Stop, so that the counts include what happened up to the end.
    const DvrSimulatorSummary s = sim.Summary();
    PrintJsonLine({{"event", "summary"},
                   {"connections", s.connections},
                   {"logins", s.logins},
                   {"refusals", s.refusals},
                   {"lookups", s.lookups},
                   {"logouts", s.logouts},
                   {"frames", s.framesSent},
                   {"keys", s.keys}});
    return kExitOk;
}

void Declare(Args& args) {
    for (const char* name : {"port", "password-env", "lookup-port", "dvr-id", "stream", "codec", "scenario",
                             "pace", "frames", "viewers", "seconds"})
        args.Value(name);
    args.Flag("no-audio");
}

// Reads a whole-number option and holds it to low..high, both included. The fallback passes
// through the same check, so it has to lie in the range itself. On false the caller returns the
// usage status without a further message, and out must not be used, as it may hold the refused
// value. For example, --viewers 65 against 1-64 tells "--viewers must be 1-64".
bool GetRange(const Args& args, const char* name, int64_t low, int64_t high, int64_t fallback, int64_t& out) {
    if (!args.GetInt(name, out, fallback)) return false;
    if (out < low || out > high) {
        UsageError(args.Self(), std::string("--") + name + " must be " + std::to_string(low) + "-" +
                                    std::to_string(high));
        return false;
    }
    return true;
}

int Run(const Args& args) {
    if (!args.Positional().empty()) return UsageError(args.Self(), "no file arguments expected");
    DvrSimOptions o;
    // An alias for the simulator part of o: what is set through it goes along when o is moved into
    // RunDvrSim.
    DvrSimulatorOptions& sim = o.simulator;
    int64_t port, lookupPort, codec, frames, viewers, seconds;
    // The chain stops at the first option refused, so one message is given. The ranges also make
    // the casts below lossless: 65535 fits 16 bits, and 1 << 30 fits both int and uint32_t.
    if (!GetRange(args, "port", 0, 65535, net::kDefaultDvrPort, port) ||
        !GetRange(args, "lookup-port", 0, 65535, 0, lookupPort) || !GetRange(args, "codec", 0, 6, 6, codec) ||
        !GetRange(args, "frames", 0, 1 << 30, 0, frames) || !GetRange(args, "viewers", 1, 64, 4, viewers) ||
        !GetRange(args, "seconds", 0, 1 << 30, 0, seconds))
        return kExitUsage;
    if (args.Has("dvr-id") && !args.Has("lookup-port"))
        return UsageError(args.Self(), "--dvr-id needs --lookup-port");
    sim.port = uint16_t(port);
    sim.lookup = args.Has("lookup-port");
    sim.lookupPort = sim.lookup ? uint16_t(lookupPort) : 0;
    sim.dvrId = args.Get("dvr-id", "DVR000");
    sim.streamCodec = int(codec);
    sim.frameLimit = uint32_t(frames);
    sim.maxViewers = uint32_t(viewers);
    sim.audio = !args.Has("no-audio");
    o.seconds = int(seconds);
    if (args.Has("pace")) {
        char* endp = nullptr;
        const std::string text = args.Get("pace");
        sim.pace = std::strtod(text.c_str(), &endp);
        // strtod stops at the first character it cannot use, so anything left at endp is refused:
        // "2x" leaves "x". The test for empty text is needed because nothing is left over there
        // either. Writing !(pace >= 0) instead of pace < 0 also refuses NaN, which compares false
        // with everything, and the upper limit refuses infinity.
        if (text.empty() || *endp || !(sim.pace >= 0) || sim.pace > 1000)
            return UsageError(args.Self(), "--pace must be a number from 0 to 1000");
    }
    // Without the option the scenario keeps the default it has in the options type.
    if (args.Has("scenario") && !DvrScenarioFromName(args.Get("scenario"), sim.scenario))
        return UsageError(args.Self(), "unknown scenario '" + args.Get("scenario") + "'");
    if (args.Has("stream")) {
        sim.streamPath = args.Get("stream");
        // A recording that cannot be used is told here, with the failed-input status, before any
        // port is opened.
        if (!CheckInputFile(sim.streamPath, false)) return kExitFailedInput;
    }
    if (args.Has("password-env")) {
        const char* value = std::getenv(args.Get("password-env").c_str());
        // An unset variable is an error and not a fall back to the default password, so a mistyped
        // name is noticed at once.
        if (!value) return UsageError(args.Self(), "environment variable " + args.Get("password-env") + " is not set");
        sim.password = value;
    }
    return RunDvrSim(std::move(o));
}

}  // namespace

QUILLO_COMMAND("dvr-sim", "act as a DVR on 127.0.0.1 for the live view (simulator)", kUsage, Declare, Run);

}  // namespace quillo::cli
