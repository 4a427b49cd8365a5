// One profile avatar: its icon in its tint, on the tint at about 18 % with a
// border of the tint at 40 %. A screen may set --avatar-size to size it with
// its text (the remote look).
import { Baby, Cat, Crown, Dog, Film, Gamepad, Ghost, Heart, Moon, Music, Rocket, Smile, Star, Sun, User, Zap } from 'lucide-react';
import { avatarOf } from './avatars';

const ICONS: Record<string, typeof User> = {
  user: User,
  smile: Smile,
  star: Star,
  heart: Heart,
  cat: Cat,
  dog: Dog,
  rocket: Rocket,
  gamepad: Gamepad,
  music: Music,
  film: Film,
  crown: Crown,
  ghost: Ghost,
  sun: Sun,
  moon: Moon,
  zap: Zap,
  baby: Baby,
};

export function ProfileAvatar({ avatar, size = 48 }: { avatar: string | null | undefined; size?: number }) {
  const entry = avatarOf(avatar);
  const Icon = ICONS[entry.key] ?? User;
  return (
    <span
      className="profile-avatar"
      data-avatar={entry.key}
      style={{
        width: `var(--avatar-size, ${size}px)`,
        height: `var(--avatar-size, ${size}px)`,
        color: entry.tint,
        background: `${entry.tint}2e`,
        border: `2px solid ${entry.tint}66`,
      }}
    >
      <Icon size={Math.round(size * 0.5)} />
    </span>
  );
}
