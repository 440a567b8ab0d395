"""A change of the simulator's reload count (0x3F02) holds the simulator polls and the panels for
15 s; the first exchange after the hold takes the simulator's frequencies into the cells."""
import re
import time
import unittest

import rig


def field(line, name):
    m = re.search(name + r'="([^"]*)"', line)
    return m.group(1) if m else None


class SimulatorHold(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = rig.build()

    def test_a_reload_holds_the_polls_then_reloads_the_frequencies(self):
        with rig.connected_rig(self.bin) as r:
            # The first look at the count after connecting is a change too: let that hold pass.
            time.sleep(17)
            r.sim('set', '0x034E', 2, '0x2150')  # COM 1 active 121.50 inside the simulator
            com1 = lambda: next((l for l in r.panel('glass').splitlines() if l.startswith('group 0: ')), '')
            self.assertEqual('11800', field(com1(), 'comActive'))  # not taken over without a reload

            r.sim('set', '0x3F02', 2, '0x0007')
            time.sleep(1.5)  # the change is seen by the next exchange
            held = int(r.sim('exchanges'))
            time.sleep(10)
            self.assertEqual(held, int(r.sim('exchanges')), 'the stand-in was polled during the hold')
            self.assertEqual('12150', rig.wait_value(lambda: field(com1(), 'comActive'), '12150', timeout=15),
                             com1())
            self.assertGreater(int(r.sim('exchanges')), held)


if __name__ == '__main__':
    unittest.main()
