"""What the controller's glass shows, read back from the frames the program sends."""
import re
import unittest

import rig


def group_line(text, group):
    for line in text.splitlines():
        if line.startswith(f'group {group}: '):
            return line
    return ''


def field(line, name):
    m = re.search(name + r'="([^"]*)"', line)
    return m.group(1) if m else None


class Glass(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = rig.build()

    def test_a_fine_ring_count_shows_the_new_standby_frequency(self):
        with rig.connected_rig(self.bin) as r:
            com1 = lambda: group_line(r.panel('glass'), 0)
            self.assertEqual('11800', field(com1(), 'comStandby'))
            r.panel('press', 20)  # 25 kHz steps
            r.panel('turn', 2, 1)  # one step down: the kilohertz wrap inside 118 (118.975)
            self.assertEqual('11897', rig.wait_value(lambda: field(com1(), 'comStandby'), '11897'), com1())
            self.assertEqual('11800', field(com1(), 'comActive'))


if __name__ == '__main__':
    unittest.main()
