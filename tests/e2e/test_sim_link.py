"""The program with the simulator stand-in and the virtual controller: the connection text,
simulator values reaching their cells, staged writes reaching the simulator's table, losing and
regaining the link, and the version message."""
import re
import subprocess
import time
import unittest

import rig

# Lamps live in the output report from this byte on, one bit per lamp.
LAMP_BYTE = 42
OUTER_MARKER_LAMP = 12
COM1_FINE_COUNTER = 2
OBS1_GAUGE_COUNTER = 23


def lamp_on(report, lamp):
    return bool(report[LAMP_BYTE + lamp // 8] & (1 << (lamp % 8)))


def wait_until(check, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if check():
            return True
        time.sleep(0.2)
    return check()


class SimulatorLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = rig.build()

    def test_connects_and_keeps_exchanging(self):
        with rig.connected_rig(self.bin, tag='e2e-sim') as r:
            first = int(r.sim('exchanges'))
            time.sleep(1.0)
            later = int(r.sim('exchanges'))
            # Two polls in three passes of 25 ms: about 26 blocks a second.
            self.assertGreater(later - first, 10)
            # The client's version went to 0x330A without touching the module's own words.
            self.assertEqual(r.sim_get(0x3308, 4), 0xFADE0007)
            self.assertEqual(r.sim_get(0x3304, 4), 0x40000000)

    def test_a_simulator_value_reaches_its_cell(self):
        with rig.connected_rig(self.bin, tag='e2e-sim') as r:
            # The outer marker lamp shows the MarkerOuter cell, read in every exchange.
            _, report = r.frames()
            self.assertFalse(lamp_on(report, OUTER_MARKER_LAMP))
            r.sim('set', '0x0BAC', 2, 1)
            self.assertTrue(wait_until(lambda: lamp_on(r.frames()[1], OUTER_MARKER_LAMP), 8),
                            'outer marker lamp stayed off')
            r.sim('set', '0x0BAC', 2, 0)
            self.assertTrue(wait_until(lambda: not lamp_on(r.frames()[1], OUTER_MARKER_LAMP), 8),
                            'outer marker lamp stayed on')

    def test_a_simulator_course_is_the_base_of_the_next_knob_step(self):
        ini = '[enable]\ngauges=1\n'
        with rig.connected_rig(self.bin, radio_ini=ini, tag='e2e-sim') as r:
            r.sim('set', '0x0C4E', 2, 200)
            time.sleep(0.5)  # a few exchanges bring 200 into GaugeObs1
            r.panel('turn', OBS1_GAUGE_COUNTER, 1)
            got = rig.wait_value(lambda: r.sim_get(0x0C4E, 2), 198)
            self.assertEqual(got, 198, 'a rising OBS 1 counter lowers the course by 2 from 200')

    def test_a_knob_turn_is_written_to_the_simulator(self):
        with rig.connected_rig(self.bin, tag='e2e-sim') as r:
            self.assertEqual(r.sim_get(0x311A, 2), 0x2150)
            r.panel('turn', COM1_FINE_COUNTER, 1)
            # The standby started at 118.0 (start values) and moved by one fine step within the
            # megahertz, in whichever direction the knob counts.
            got = rig.wait_value(lambda: 0x1801 <= r.sim_get(0x311A, 2) <= 0x1899, True)
            self.assertTrue(got, f'0x311A reads {r.sim_get(0x311A, 2):#06x}')
            self.assertEqual(r.sim_get(0x034E, 2), 0x1890, 'the active frequency is left alone')

    def test_losing_and_regaining_the_simulator(self):
        with rig.connected_rig(self.bin, tag='e2e-sim') as r:
            n = len(r.lines())
            r.simproc.terminate()
            r.simproc.wait(5)
            r.wait_line(r'^FSLbl: Flight Simulator: Not connected$', 10, n)
            n = len(r.lines())
            r.serve()
            r.wait_line(r'^FSLbl: Flight Simulator: Connected$', 15, n)
            self.assertGreater(int(r.sim('exchanges')), 0)

    def test_fallback_window_class_connects(self):
        with rig.connected_rig(self.bin, sim_args=('--class', 'FS98MAIN'), tag='e2e-sim') as r:
            self.assertGreater(int(r.sim('exchanges')), 0)

    def test_an_old_module_gets_the_version_message_and_cancel_ends_the_program(self):
        with rig.Rig(self.bin, tag='e2e-sim') as r:
            r.serve('--module-version', '0x30300000')
            r.panel('attach')
            p = r.program()
            r.wait_line(r'^Dialog: FSUIPC version is incorrect\. Please install the newest version of '
                        r'FSUIPC\. \[Retry/Cancel\]$', 20)
            # Standard input is no terminal, so the console answers Cancel: the window closes.
            try:
                p.wait(15)
            except subprocess.TimeoutExpired:
                self.fail('the program kept running after Cancel')
            self.assertFalse(any(re.match(r'^FSLbl: Flight Simulator: Connected$', l) for l in r.lines()))


if __name__ == '__main__':
    unittest.main()
