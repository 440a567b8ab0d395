"""The console front end of the main window: caption, version and check boxes at start, a check
box toggled from standard input survives a restart through radio.ini, and the close handshake
ends the program cleanly, by "quit" and by a termination request."""
import os
import re
import signal
import subprocess
import time
import unittest

import rig


class ConsoleWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = rig.build()

    def start(self, r):
        log = open(os.path.join(r.tmp, 'tolvane.log'), 'w')
        p = subprocess.Popen([os.path.join(self.bin, 'tolvane')], env=r.env, cwd=os.path.join(r.tmp, 'cwd'),
                             stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, text=True,
                             start_new_session=True)
        r.procs.append(p)
        r.out = log.name
        return p

    def test_check_box_survives_a_restart_and_quit_closes(self):
        with rig.Rig(self.bin) as r:
            p = self.start(r)
            r.wait_line(r'^AdfCB: \[x\] Enable ADF$', 8)
            self.assertTrue(any(re.match(r'^VersionLbl: v\d', l) for l in r.lines()))
            self.assertTrue(any(l == 'GaugesCB: [ ] Enable Rotary Encoders' for l in r.lines()))
            p.stdin.write('AdfCB\n')
            p.stdin.flush()
            r.wait_line(r'^AdfCB: \[ \] Enable ADF$', 5)
            p.stdin.write('quit\n')
            p.stdin.flush()
            self.assertEqual(0, p.wait(10))
            ini = open(r.ini_path()).read()
            self.assertRegex(ini, r'(?im)^\s*adf\s*=\s*0\s*$')

            self.start(r)
            r.wait_line(r'^AdfCB: \[ \] Enable ADF$', 8)

    def test_termination_request_goes_through_the_close_handshake(self):
        with rig.Rig(self.bin) as r:
            r.panel('attach')
            p = self.start(r)
            r.wait_line(r'^ContLbl: Zirav Evovu Zaravovivu: Connected$', 10)
            time.sleep(0.5)
            os.killpg(p.pid, signal.SIGTERM)
            self.assertEqual(0, p.wait(10))


if __name__ == '__main__':
    unittest.main()
