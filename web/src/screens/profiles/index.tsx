// The profile screen (who is watching). First form.
import { store } from '../../store/store';
import { useAppStore } from '../../store/hooks';

export function ProfileScreen() {
  const profiles = useAppStore((s) => s.settings?.profiles?.list ?? []);
  return (
    <section className="profiles" data-screen="profiles">
      {profiles.map((p) => (
        <button key={p.id} onClick={() => store.getState().closeProfiles()}>
          {p.name}
        </button>
      ))}
    </section>
  );
}
