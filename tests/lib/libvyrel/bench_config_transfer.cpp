// USB exchanges of a backup and of a restore of 100 buttons on each transfer
// range of firmware 4.x, on the virtual receiver (counter "exchanges").
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include <vyrel/settings.h>

#include "config_images.h"
#include "config_transfer.h"
#include "logging.h"
#include "virtual_receiver.h"
#include "vyrel_driver.h"

namespace {

// One benchmark case: the version the receiver is plugged in with and the transfer pair run
// against it. Both functions take a file path and count as failed on a non-zero result.
struct Range {
    const char *label;
    const char *version;
    int (*save)(const char *);
    int (*load)(const char *);
};

// The benchmark argument is an index into this table. The first two rows share a save function and
// differ only in how they load.
const Range kRanges[] = {
    {"4.0-4.2 byte pokes", "4.0.24", vy_ver4_save_config, vy_ver4_load_config},
    {"4.3-4.4 15-byte chunks", "4.3.0", vy_ver4_save_config, vy_ver4p3_load_config},
    {"4.5+ 47-byte chunks", "4.5.0", vy_ver_save_config, vy_ver_load_config},
};

constexpr int BUTTONS = 100;

// The console bars of the transfers go to /dev/null meanwhile.
class Quiet {
public:
    Quiet()
    {
        // Text already buffered must reach the real stdout before descriptor 1 is redirected, or
        // it would end up in /dev/null.
        std::cout.flush();
        fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet()
    {
        // Flushed while descriptor 1 is still /dev/null; otherwise buffered bar text would appear
        // once stdout is restored.
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

// A receiver of the range holding 100 buttons, opened; a backup file path.
class Bench {
public:
    explicit Bench(const Range &r)
    {
        set_loglevel(0);
        vr::reset_all();
        vr::install_virtual_clock();
        vr::Plug p;
        p.version = r.version;
        id_ = vr::plug(p);
        std::vector<fixtures::V2Key> keys;
        // The fourth field cycles through 4 to 33: button 29 gets 33 and button 30 gets 4 again.
        for (int i = 0; i < BUTTONS; ++i)
            keys.push_back({0x1000u + uint32_t(i), 1, 0, uint8_t(4 + i % 30), 40});
        image_ = fixtures::make_v2(keys);
        vr::load_config_memory(id_, image_);
        // mkdtemp fills in the X's in place, so this has to be a writable array.
        char dir[] = "/tmp/vyrel-bench-XXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/backup.vcfg";
        vy_open_device(VYREL_USB_VID, VYREL_MFR_APP);
    }
    ~Bench()
    {
        vy_close_device();
        // rmdir removes only an empty directory, so the backup file goes first.
        unlink(path_.c_str());
        rmdir(dir_.c_str());
        vr::uninstall_virtual_clock();
        vr::reset_all();
    }
    const char *path() const { return path_.c_str(); }
    bool holds_image() const { return vr::config_image(id_) == image_; }

private:
    int id_;
    fixtures::Bytes image_;
    std::string dir_, path_;
};

size_t exchanges()
{
    size_t n = 0;
    // Only host writes count, so a command and its reply add one, not two.
    for (const vr::Exchange &e : vr::trace())
        n += e.kind == vr::Exchange::HidWrite;
    return n;
}

void backup(benchmark::State &state)
{
    const Range &r = kRanges[state.range(0)];
    Bench bench(r);
    size_t count = 0;
    for (auto _ : state) {
        // Clearing on each pass makes the count that of the last pass, not a running sum.
        vr::clear_trace();
        Quiet quiet;
        if (r.save(bench.path()) != 0)
            state.SkipWithError("backup failed");
        count = exchanges();
    }
    state.SetLabel(r.label);
    state.counters["exchanges"] = double(count);
}

void restore(benchmark::State &state)
{
    const Range &r = kRanges[state.range(0)];
    Bench bench(r);
    {
        // The file to restore is made once, outside the timed loop; the block ends the redirection
        // before the loop starts.
        Quiet quiet;
        r.save(bench.path());
    }
    size_t count = 0;
    for (auto _ : state) {
        vr::clear_trace();
        Quiet quiet;
        if (r.load(bench.path()) != 0 || !bench.holds_image())
            state.SkipWithError("restore failed");
        count = exchanges();
    }
    state.SetLabel(r.label);
    state.counters["exchanges"] = double(count);
}

// DenseRange includes both ends, so 0, 1 and 2 select the three rows; a fourth row needs a higher
// bound here and below.
BENCHMARK(backup)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(restore)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
