"""The program with FlightGear as its simulator: FlightGear headless with tolvane-fg (through
scripts/flightgear), the program and the virtual controller. A COM 1 knob step and a keyed squawk
reach FlightGear's properties; a frequency set inside FlightGear reaches the program's display
after a reload; losing FlightGear looks like a simulator that went away, and it is found again.
Runs only where FlightGear is installed."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import rig

COM1_FINE_COUNTER = 2
FINE_25KHZ_INPUT = 20
SQUAWK_DIGIT_INPUT = 81  # digit d on input 81 + d
FG_START_TIMEOUT = 150

FGFS = next((p for p in (os.environ.get('FGFS'), shutil.which('fgfs'), '/usr/games/fgfs') if p and os.path.exists(p)), None)


def free_port(kind):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


class PropertyServer:
    """FlightGear's property server in data mode: get answers with the bare value."""

    def __init__(self, port, timeout):
        end = time.time() + timeout
        while True:
            try:
                self.sock = socket.create_connection(('127.0.0.1', port), timeout=5)
                break
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(1)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.file = self.sock.makefile('rwb')
        self.send('data')

    def send(self, line):
        self.file.write((line + '\r\n').encode())
        self.file.flush()

    def get(self, path):
        self.send(f'get {path}')
        return self.file.readline().decode().strip()

    def set(self, path, value):
        self.send(f'set {path} {value}')

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def glass_digits(mhz):
    """A frequency as the COM digits show it: 121.5 as 12150, 124.575 as 12457."""
    return f'{mhz:.3f}'.replace('.', '')[:5]


def wait_until(check, timeout, step=0.3):
    end = time.time() + timeout
    while time.time() < end:
        v = check()
        if v:
            return v
        time.sleep(step)
    return check()


@unittest.skipUnless(FGFS, 'FlightGear is not installed (no fgfs; Debian package flightgear): '
                           'the FlightGear end-to-end test is skipped')
@unittest.skipUnless(shutil.which('Xvfb'), 'Xvfb is not installed: headless FlightGear needs it; skipped')
class FlightGear(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = rig.build()

    def start_flightgear(self, r):
        """scripts/flightgear in a session of its own; its stop takes FlightGear and tolvane-fg along."""
        env = dict(r.env)
        # FlightGear's navigation cache takes a minute to build; keep it between runs.
        env['FGFS'] = FGFS
        env['TOLVANE_FG_HOME'] = os.path.join(tempfile.gettempdir(), f'tolvane-fg-home-{os.getuid()}')
        env.pop('DISPLAY', None)
        with open(os.path.join(r.tmp, 'scripts-flightgear.log'), 'a') as log:
            p = subprocess.Popen([os.path.join(rig.ROOT, 'scripts', 'flightgear'), '--bin', self.bin, '--headless',
                                  '--listen', str(self.listen), '--send', str(self.send), '--log', r.tmp, '--',
                                  f'--telnet=socket,bi,60,127.0.0.1,{self.telnet},tcp'],
                                 env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 start_new_session=True)
        r.procs.append(p)
        return p

    def stop_flightgear(self, p):
        os.killpg(p.pid, signal.SIGTERM)
        p.wait(30)

    def keep_power_on(self, stop):
        switches = PropertyServer(self.telnet, 30)
        try:
            while not stop.is_set():
                switches.set('/controls/switches/master-bat', 'true')
                switches.set('/controls/switches/master-avionics', 'true')
                stop.wait(0.5)
        except OSError:
            pass
        finally:
            switches.close()

    def serving(self, r):
        return r.sim('get', '0x3F02', 2, check=False).startswith('0x')

    def com1_page(self, r):
        for line in r.panel('glass').splitlines():
            if line.startswith('group 0: '):
                return line
        return ''

    def com1_standby_shown(self, r):
        """The COM 1 standby digits on the decoded glass: 121.500 MHz shows as 12150."""
        m = re.search(r'comStandby="([^"]*)"', self.com1_page(r))
        return m.group(1) if m else None

    def fg_log_tail(self, r):
        path = os.path.join(r.tmp, 'flightgear.log')
        if not os.path.exists(path):
            return '(no log)'
        with open(path, errors='replace') as f:
            return f.read()[-1500:]

    def test_flying_with_flightgear(self):
        self.listen, self.send, self.telnet = free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_DGRAM), \
            free_port(socket.SOCK_STREAM)
        with rig.Rig(self.bin, tag='e2e-fg') as r:
            fg = self.start_flightgear(r)
            self.assertTrue(wait_until(lambda: self.serving(r), FG_START_TIMEOUT, 1),
                            'tolvane-fg never served FlightGear:\n' + self.fg_log_tail(r))
            props = PropertyServer(self.telnet, 30)
            stop = threading.Event()
            try:
                # The c172p starts cold and dark, and each start of its flight model (also after a
                # reposition) switches its masters off again: a pilot keeps them on.
                pilot = threading.Thread(target=self.keep_power_on, args=(stop,), daemon=True)
                pilot.start()
                self.assertTrue(wait_until(lambda: r.sim_get(0x3102, 1) == 1 and r.sim_get(0x3103, 1) == 1, 30),
                                'the avionics and battery switches stay off')
                time.sleep(5)
                standby = '/instrumentation/comm[0]/frequencies/standby-mhz'

                def fg_standby():
                    return float(props.get(standby) or 0)

                r.panel('attach')
                r.program()
                r.wait_line(r'ContLbl: .*: Connected', 10)
                r.wait_line(r'FSLbl: Flight Simulator: Connected', 30)
                # The first look at the reload count is a change: after the 15-s hold the program
                # loads FlightGear's radios, and FlightGear's COM 1 standby shows on the glass.
                # (The c172p restores the radios of its last flight when its flight model starts,
                # so the value is whatever FlightGear has then.)
                shown = wait_until(lambda: self.com1_standby_shown(r) == glass_digits(fg_standby()), 40, 1)
                self.assertTrue(shown, f'COM 1 page: {self.com1_page(r)}, FlightGear: {fg_standby()}')

                # A fine-ring count in 25 kHz steps moves FlightGear's standby by one step.
                base = fg_standby()
                r.panel('press', FINE_25KHZ_INPUT)
                r.panel('turn', COM1_FINE_COUNTER, 1)
                moved = wait_until(lambda: round(abs(fg_standby() - base) * 1000) in (25, 50), 10)
                self.assertTrue(moved, f'standby-mhz went from {base} to {fg_standby()}')
                r.panel('release', FINE_25KHZ_INPUT)

                # Keying a squawk sets FlightGear's transponder code.
                code = '4567' if props.get('/instrumentation/transponder/id-code') != '4567' else '3456'
                for digit in code:
                    r.panel('tap', SQUAWK_DIGIT_INPUT + int(digit))
                self.assertTrue(wait_until(lambda: props.get('/instrumentation/transponder/id-code') == code, 10),
                                'id-code reads ' + props.get('/instrumentation/transponder/id-code'))

                # A frequency tuned inside FlightGear reaches the program after a reload.
                tuned = 124.575 if abs(fg_standby() - 124.575) > 0.01 else 122.8
                before = r.sim_get(0x3F02, 2)
                props.set(standby, tuned)
                props.send('run reposition')
                self.assertTrue(wait_until(lambda: r.sim_get(0x3F02, 2) != before, 20),
                                'the reload count did not change')
                shown = wait_until(lambda: self.com1_standby_shown(r) == glass_digits(tuned), 40, 1)
                self.assertTrue(shown, f'COM 1 page: {self.com1_page(r)}, FlightGear: {fg_standby()}')
            finally:
                stop.set()
                props.close()

            # Losing FlightGear is a simulator that went away; a new one is found again.
            n = len(r.lines())
            self.stop_flightgear(fg)
            r.wait_line(r'^FSLbl: Flight Simulator: Not connected$', 20, n)
            n = len(r.lines())
            self.start_flightgear(r)
            r.wait_line(r'^FSLbl: Flight Simulator: Connected$', FG_START_TIMEOUT, n)


if __name__ == '__main__':
    unittest.main()
