"""Knobs and keys on the virtual controller reach the simulator stand-in's table through the
whole program: panels, staging and the exchange."""
import unittest

import rig


class PanelsToSimulator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = rig.build()

    def test_com1_fine_ring_wraps_inside_the_megahertz(self):
        with rig.connected_rig(self.bin, presets=[(0x311A, 2, 0x1800)]) as r:
            r.panel('press', 20)  # 25 kHz steps
            r.panel('turn', 2, 1)  # the inner ring's counter rises: one step down
            self.assertEqual(0x1897, rig.wait_value(lambda: r.sim_get(0x311A, 2), 0x1897))

    def test_keying_7000_on_the_transponder(self):
        with rig.connected_rig(self.bin) as r:
            for key in (88, 81, 81, 81):  # digits 7, 0, 0, 0
                r.panel('tap', key)
            self.assertEqual(0x7000, rig.wait_value(lambda: r.sim_get(0x0354, 2), 0x7000))


if __name__ == '__main__':
    unittest.main()
