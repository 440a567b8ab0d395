#!/usr/bin/env python3
"""Measures the loop rate the running program achieves, and the time from a knob count on the
virtual controller to the new value in the stand-in's table.

  bench/loop_rate.py rate BINDIR [--wine] [--seconds S]     loop rate at rate settings 25 and 100
  bench/loop_rate.py latency BINDIR [--count N]             knob count -> tolvane-sim table

The rate is read two ways: the program's own rate text (passes in each 1000 ms window, Label1)
and the virtual controller's frames over a timed stretch (tolvane-panel wait). Under wine
(--wine, BINDIR holding the .exe files) WINEPREFIX must name a 32-bit prefix."""
import argparse, os, re, shutil, statistics, subprocess, sys, tempfile, threading, time

class Program:
    def __init__(self, bindir, wine, sim_args=None):
        self.bindir, self.wine = bindir, wine
        self.tmp = tempfile.mkdtemp(prefix='tolvane-rate-')
        for d in ('run', 'cfg', 'cwd'):
            os.makedirs(os.path.join(self.tmp, d))
        os.chmod(os.path.join(self.tmp, 'run'), 0o700)
        env = dict(os.environ)
        env.update({'XDG_RUNTIME_DIR': os.path.join(self.tmp, 'run'),
                    'XDG_CONFIG_HOME': os.path.join(self.tmp, 'cfg'),
                    'TOLVANE_VIRTUAL_CONTROLLER': f'rate-{os.getpid()}',
                    'SDL_AUDIODRIVER': 'dummy', 'TOLVANE_FRONTEND': 'console'})
        if wine:
            env['WINEDEBUG'] = '-all'
            dll = subprocess.run(['winepath', '-w', os.path.join(bindir, 'mcHID-virtual.dll')],
                                 capture_output=True, text=True, env=env).stdout.strip()
            env['TOLVANE_HID_LIBRARY'] = dll
        else:
            env['TOLVANE_HID_LIBRARY'] = os.path.join(bindir, 'libmcHID-virtual.so')
        self.env = env
        self.lines, self.lock = [], threading.Lock()
        self.sim = None
        if sim_args is not None:
            self.sim = subprocess.Popen(self.cmd('tolvane-sim', 'serve', *sim_args), env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL, cwd=os.path.join(self.tmp, 'cwd'))
            time.sleep(1.5 if wine else 0.5)
        self.tool('tolvane-panel', 'attach')
        self.proc = subprocess.Popen(self.cmd('tolvane'), env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     cwd=os.path.join(self.tmp, 'cwd'), bufsize=1)
        threading.Thread(target=self.reader, daemon=True).start()

    def cmd(self, name, *args):
        if self.wine:
            return ['wine', os.path.join(self.bindir, name + '.exe'), *map(str, args)]
        return [os.path.join(self.bindir, name), *map(str, args)]

    def tool(self, name, *args):
        r = subprocess.run(self.cmd(name, *args), env=self.env, capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, timeout=60, cwd=os.path.join(self.tmp, 'cwd'))
        if r.returncode != 0:
            sys.exit(f'{name} {args} failed: {r.stdout} {r.stderr}')
        return r.stdout

    def reader(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append((time.monotonic(), line.rstrip('\n')))

    def wait_line(self, pattern, timeout, after=0):
        rx, end = re.compile(pattern), time.time() + timeout
        while time.time() < end:
            with self.lock:
                for i in range(after, len(self.lines)):
                    if rx.search(self.lines[i][1]):
                        return i
            time.sleep(0.05)
        sys.exit(f'no line /{pattern}/ in {timeout} s; last: {[l for _, l in self.lines[-5:]]}')

    def send(self, text):
        self.proc.stdin.write(text + '\n')
        self.proc.stdin.flush()

    def stop(self):
        try:
            self.send('quit')
            self.proc.wait(10)
        except Exception:
            self.proc.kill()
        if self.sim:
            self.sim.terminate()
            self.sim.wait(10)
        shutil.rmtree(self.tmp, ignore_errors=True)

def rate_texts(prog, since, until):
    with prog.lock:
        return [int(m.group(1)) for t, l in prog.lines if since <= t <= until
                for m in [re.match(r'Label1: BoardFreq\. : (\d+)Hz', l)] if m]

def frames_rate(prog, frames):
    # Startup of the tool cancels out: time a short wait and a long one.
    t0 = time.monotonic(); prog.tool('tolvane-panel', 'wait', 5); short = time.monotonic() - t0
    t0 = time.monotonic(); prog.tool('tolvane-panel', 'wait', 5 + frames); long_ = time.monotonic() - t0
    return frames / (long_ - short)

def measure_rate(args):
    prog = Program(args.bindir, args.wine)
    try:
        prog.wait_line(r'MainStatusBar: Status: OK', 60)
        for setting in (25, 100):
            prog.send(f'rate {setting}')
            time.sleep(3)
            t0 = time.monotonic()
            fr = frames_rate(prog, args.frames)
            time.sleep(max(0, args.seconds - (time.monotonic() - t0)))
            texts = rate_texts(prog, t0, time.monotonic())
            period = 1000 // setting
            shown = f'{statistics.mean(texts):.1f} (min {min(texts)}, max {max(texts)}, {len(texts)} changes)' if texts else 'unchanged'
            print(f'rate {setting:3d} (period {period} ms): frames {fr:.1f}/s, '
                  f'pass period {1000 / fr:.2f} ms; rate texts {shown}')
    finally:
        prog.stop()

def measure_latency(args):
    prog = Program(args.bindir, args.wine, sim_args=[])
    try:
        prog.wait_line(r'MainStatusBar: Status: OK', 60)
        prog.wait_line(r'FSLbl: Flight Simulator: Connected', 60)
        time.sleep(16)  # past the simulator hold that follows the connection
        get = lambda: int(re.search(r'0x[0-9a-fA-F]+', prog.tool('tolvane-sim', 'get', '0x311A', 2)).group(0), 16)
        ms, polls = [], []
        for i in range(args.count):
            before = get()
            t0 = time.monotonic()
            turn = subprocess.Popen(prog.cmd('tolvane-panel', 'turn', 2, 1), env=prog.env,
                                    stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            n = 0
            while get() == before:
                n += 1
                if time.monotonic() - t0 > 5:
                    sys.exit('the table did not change within 5 s')
            ms.append((time.monotonic() - t0) * 1000)
            polls.append(n)
            turn.wait()
            time.sleep(0.3)
        t0 = time.monotonic()
        for _ in range(10):
            get()
        poll_ms = (time.monotonic() - t0) * 100
        fr = frames_rate(prog, 80)
        period = 1000 / fr
        print(f'knob count -> stand-in table, {args.count} turns: median {statistics.median(ms):.1f} ms, '
              f'min {min(ms):.1f}, max {max(ms):.1f} ms; one poll (tolvane-sim get) {poll_ms:.1f} ms; '
              f'pass period {period:.2f} ms: median {statistics.median(ms) / period:.2f} passes '
              f'(min {min(ms) / period:.2f}, max {max(ms) / period:.2f})')
    finally:
        prog.stop()

def main():
    p = argparse.ArgumentParser()
    p.add_argument('what', choices=['rate', 'latency'])
    p.add_argument('bindir')
    p.add_argument('--wine', action='store_true')
    p.add_argument('--seconds', type=float, default=10)
    p.add_argument('--frames', type=int, default=150)
    p.add_argument('--count', type=int, default=20)
    a = p.parse_args()
    a.bindir = os.path.abspath(a.bindir)
    (measure_rate if a.what == 'rate' else measure_latency)(a)

if __name__ == '__main__':
    main()
